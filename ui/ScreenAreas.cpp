/*
 * Copies each screen's available geometry, the area left free of panels, into cScreenRect values
 * in Qt's screen order.
 */
#include "ui/ScreenAreas.h"

#include <QGuiApplication>
#include <QScreen>

namespace rp::ui {

std::vector<cScreenRect> AvailableScreenAreas() {
  std::vector<cScreenRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    areas.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  return areas;
}

}  // namespace rp::ui
