// Puts a list view's remembered column settings on its header and measures
// them back, for the windows whose logic keeps column settings.
#pragma once

#include "shell/unitColumnLayout.h"

class QTreeView;

namespace rp::ui {

// Applies widths, visual order and sort. An empty part leaves the designed
// one; a sort column turns sorting on for that column.
void ApplyColumnLayout(QTreeView* list, const cColumnLayout& c);
// The widths by column, the visual order and, while the list is sorted, its
// sort column and direction (-1 for a list in its own order).
cColumnLayout MeasureColumnLayout(const QTreeView* list);

}  // namespace rp::ui
