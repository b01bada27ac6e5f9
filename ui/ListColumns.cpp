/*
 * Copies a cColumnLayout of widths, visual order and sort onto a tree view's header, and measures
 * one back from it. Apply ignores what does not fit: widths beyond the column count or not
 * positive, an order of the wrong length, and an out-of-range sort column.
 */
#include "ui/ListColumns.h"

#include <QHeaderView>
#include <QTreeView>

namespace rp::ui {

void ApplyColumnLayout(QTreeView* list, const cColumnLayout& c) {
  QHeaderView* h = list->header();
  const int count = h->count();
  for (size_t i = 0; i < c.Widths.size() && static_cast<int>(i) < count; ++i)
    if (c.Widths[i] > 0) h->resizeSection(static_cast<int>(i), c.Widths[i]);
  if (static_cast<int>(c.Order.size()) == count) {
    for (int visual = 0; visual < count; ++visual) {
      // Order {2,0,1}: at visual 0, logical 2 moves from 2 to 0, giving [2,0,1]; the later steps
      // find their columns already in place.
      const int from = h->visualIndex(c.Order[static_cast<size_t>(visual)]);
      if (from != visual) h->moveSection(from, visual);
    }
  }
  if (c.SortColumn >= 0 && c.SortColumn < count) {
    list->setSortingEnabled(true);
    list->sortByColumn(c.SortColumn, c.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}

cColumnLayout MeasureColumnLayout(const QTreeView* list) {
  cColumnLayout c;
  const QHeaderView* h = list->header();
  for (int i = 0; i < h->count(); ++i) c.Widths.push_back(h->sectionSize(i));
  for (int v = 0; v < h->count(); ++v) c.Order.push_back(h->logicalIndex(v));
  // Without enabled sorting, the sort fields keep their default-constructed values.
  if (list->isSortingEnabled() && h->sortIndicatorSection() >= 0 &&
      h->sortIndicatorSection() < h->count()) {
    c.SortColumn = h->sortIndicatorSection();
    c.SortDescending = h->sortIndicatorOrder() == Qt::DescendingOrder;
  }
  return c;
}

}  // namespace rp::ui
