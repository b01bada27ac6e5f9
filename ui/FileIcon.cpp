/*
 * Returns the desktop icon provider's icon for the file at path.
 */
#include "ui/FileIcon.h"

#include <QFileIconProvider>
#include <QFileInfo>

namespace rp::ui {

QIcon FileIcon(const QString& path) {
  const QFileIconProvider icons;
  return icons.icon(QFileInfo(path));
}

}  // namespace rp::ui
