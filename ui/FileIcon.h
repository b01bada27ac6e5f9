// The desktop's small icon for a file, as its file manager shows it (the
// attachments pane lists files by these icons).
#pragma once

#include <QIcon>
#include <QString>

namespace rp::ui {

// Asks the desktop's icon provider, which looks at the file itself (its
// type, whether it is a folder or a link).
QIcon FileIcon(const QString& path);

}  // namespace rp::ui
