// Conversions between the core's byte strings and Qt's strings.
#pragma once

#include <QString>
#include <string>

#include "platform/Text.h"

namespace rp::ui {

// Core text to Qt: UTF-8, or Windows-1252 where the bytes are not UTF-8
// (mail written elsewhere), never replacement characters.
inline QString Q(const std::string& s) {
  return QString::fromStdString(ToDisplayUtf8(s));
}
// Qt text to the core: UTF-8.
inline std::string S(const QString& s) {
  return s.toStdString();
}

}  // namespace rp::ui
