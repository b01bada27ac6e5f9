/*
 * Gathers address completion entries from contact files: AppendCompletionEntries reads each
 * section's two address keys, AppendGroup maps index 0 to the main contacts file and index i to
 * group i-1, and BuildCompletionList visits all indexes at once while cCompletionListLoader visits
 * one per zero-delay timer and hands the finished list to on_ready.
 */
#include "addressbook/unitcAutoCompleteListLoader.h"

#include "addressbook/unitContactsSupport.h"
#include "platform/Text.h"

namespace rp {

void AppendCompletionEntries(const platform::IniFile& file, std::vector<std::string>& list) {
  for (const auto& name : file.ReadSections()) {
    for (const char* key : {"email", "SecondaryEmail"}) {
      // The raw value is unquoted, then cut to kContactFieldMax bytes.
      const std::string address =
          CutToBytes(UnquoteContactValue(file.ReadRaw(name, key)), kContactFieldMax);
      if (address.empty()) continue;
      list.push_back(address);
      list.push_back(name + " <" + address + ">");
    }
  }
}

namespace {

void AppendGroup(cSettingsFiles& s, size_t index, const std::vector<std::string>& groups,
                 std::vector<std::string>& list) {
  if (index == 0) {
    // Without a main contacts file index 0 adds nothing.
    if (s.ContactsFile) AppendCompletionEntries(*s.ContactsFile, list);
    return;
  }
  cGroupFile group(s, groups[index - 1]);
  AppendCompletionEntries(group.File(), list);
}

}  // namespace

std::vector<std::string> BuildCompletionList(cSettingsFiles& s) {
  std::vector<std::string> list;
  const auto groups = s.ContactGroups;
  // Runs groups.size()+1 times, the extra one for the main file.
  for (size_t i = 0; i <= groups.size(); ++i) AppendGroup(s, i, groups, list);
  return list;
}

cCompletionListLoader::cCompletionListLoader(cSettingsFiles& s, platform::EventPump& pump,
                                             std::function<void(std::vector<std::string>)> on_ready)
    : s_(s), pump_(pump), on_ready_(std::move(on_ready)) {}

cCompletionListLoader::~cCompletionListLoader() {
  if (timer_) pump_.Cancel(timer_);
}

void cCompletionListLoader::Start() {
  // Does nothing while a slice is pending or once finished, so the list is delivered at most once.
  if (timer_ || ready_) return;
  groups_ = s_.ContactGroups;
  next_ = 0;
  list_.clear();
  timer_ = pump_.SingleShot(0, [this] { Slice(); });
}

void cCompletionListLoader::Slice() {
  // Zero marks no pending slice, so the destructor cancels only a timer that has not fired.
  timer_ = 0;
  AppendGroup(s_, next_, groups_, list_);
  ++next_;
  if (next_ <= groups_.size()) {
    timer_ = pump_.SingleShot(0, [this] { Slice(); });
    return;
  }
  ready_ = true;
  // The list is moved out, leaving list_ empty.
  if (on_ready_) on_ready_(std::move(list_));
}

}  // namespace rp
