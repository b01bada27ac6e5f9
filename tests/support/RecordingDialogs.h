// The message-box double of the tests: it keeps every box it is asked to
// show and answers each with the next of answers, or with answer once they
// are used up.
//
//   RecordingDialogs dialogs;
//   dialogs.answers = {MsgResult::kYes};   // the first question: Yes
//   ...
//   EXPECT_EQ(dialogs.shown.at(0).caption, "Delete");
//
// A double that must do more when a box opens (run an action, answer by
// the box's buttons) derives from it and overrides Answer().
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shell/unitDialogs.h"

namespace rp::test {

class RecordingDialogs : public IDialogs {
 public:
  struct Box {
    std::string caption, text;
    MsgIcon icon = MsgIcon::kNone;
    MsgButtons buttons = MsgButtons::kOk;
    std::optional<MsgResult> default_button;  // none: the toolkit's choice
  };
  std::vector<Box> shown;
  std::deque<MsgResult> answers;
  MsgResult answer = MsgResult::kOk;

  MsgResult MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                       MsgButtons buttons) override {
    shown.push_back({caption, text, icon, buttons, std::nullopt});
    return Answer(shown.back());
  }
  MsgResult MessageBoxWithDefault(const std::string& caption, const std::string& text, MsgIcon icon,
                                  MsgButtons buttons, MsgResult default_button) override {
    shown.push_back({caption, text, icon, buttons, default_button});
    return Answer(shown.back());
  }

  // "caption|text" of every box shown, in order.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const Box& b : shown) out.push_back(b.caption + "|" + b.text);
    return out;
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const Box& b : shown) out.push_back(b.caption);
    return out;
  }

 protected:
  virtual MsgResult Answer(const Box&) {
    if (answers.empty()) return answer;
    const MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
};

}  // namespace rp::test
