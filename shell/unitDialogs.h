// Message boxes as the core asks for them. Window logic in the core never
// shows a widget itself: it asks an IDialogs, which ui/ implements with Qt
// message boxes and tests implement with a recording double that answers
// as the test says.
#pragma once

#include <string>

namespace rp {

enum class MsgIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class MsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MsgResult { kOk, kCancel, kYes, kNo };

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // Shows a modal message box; returns the button pressed (closing the box
  // counts as Cancel, or No where there is no Cancel).
  virtual MsgResult MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                               MsgButtons buttons = MsgButtons::kOk) = 0;
};

}  // namespace rp
