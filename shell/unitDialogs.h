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
  // The same box with default_button as the button that Enter presses
  // (MessageBox leaves that to the toolkit, which takes Yes or OK). Questions
  // that destroy data ask with No as the default. An implementation that
  // has no notion of a default button keeps this one, which forwards to
  // MessageBox.
  virtual MsgResult MessageBoxWithDefault(const std::string& caption, const std::string& text,
                                          MsgIcon icon, MsgButtons buttons,
                                          MsgResult default_button) {
    (void)default_button;
    return MessageBox(caption, text, icon, buttons);
  }
};

}  // namespace rp
