// The completion list of a composer's address fields: every address of
// every contact, group by group, each followed by its name form.
//
// For each contact, in this order: its "Email" when not empty, then
// `Name <Email>`; then its "SecondaryEmail" when not empty, then
// `Name <SecondaryEmail>`. The main group comes first, then every group of
// the group list in its order, each in section order. Duplicates stay.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventPump.h"
#include "platform/IniFile.h"
#include "shell/unitUtils.h"

namespace rp {

// Appends the entries of one group file to list.
void AppendCompletionEntries(const platform::IniFile& file, std::vector<std::string>& list);

// The whole list at once.
std::vector<std::string> BuildCompletionList(cSettingsFiles& s);

// Builds the list in slices on the event loop, so that the window that asked
// for it stays usable meanwhile: each slice reads one group file, then
// yields to the loop. OnReady runs once with the finished list. Destroying
// the loader (its composer closed) cancels what is left; it never calls back
// after that.
class cCompletionListLoader {
 public:
  cCompletionListLoader(cSettingsFiles& s, platform::EventPump& pump,
                        std::function<void(std::vector<std::string>)> on_ready);
  ~cCompletionListLoader();
  cCompletionListLoader(const cCompletionListLoader&) = delete;
  cCompletionListLoader& operator=(const cCompletionListLoader&) = delete;

  // Schedules the first slice.
  void Start();
  bool Ready() const { return ready_; }

 private:
  void Slice();

  cSettingsFiles& s_;
  platform::EventPump& pump_;
  std::function<void(std::vector<std::string>)> on_ready_;
  std::vector<std::string> groups_;  // the group list as it stood at Start
  size_t next_ = 0;                  // 0 the main group, then groups_[next_ - 1]
  std::vector<std::string> list_;
  platform::EventPump::TimerId timer_ = 0;
  bool ready_ = false;
};

}  // namespace rp
