/*
 * Drives the address book window: cAddressBookLogic keeps the group list, the open group's
 * settings file, the contact rows, the selection and the enabled commands, and pushes each change
 * to IAddressBookView. Open loads the groups and selects the main group. SelectGroup opens a
 * cGroupFile, Refill reads its contacts into rows, and SelectContacts shows the summary and
 * recomputes the commands; most edits end by calling Refill. Commands that write check Writable
 * first, report a cContactError in a message box, and then refill. Changes to the main group ""
 * are announced through the MainGroupChanged hook.
 */
#include "addressbook/unitAddressBook.h"

#include <algorithm>

#include "addressbook/unitInsertFromAddrBook.h"
#include "platform/Text.h"

namespace rp {
namespace {

// Puts CR LF between lines but never after the last, so {"a","b"} gives "a\r\nb" and an empty
// vector gives an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += "\r\n";
    out += l;
  }
  return out;
}

}  // namespace

std::string HomeSummary(const cContact& c) {
  std::vector<std::string> lines;
  for (const std::string* v : {&c.HomeAddress, &c.HomeStateOrProvince, &c.HomeCountry})
    if (!v->empty()) lines.push_back(*v);
  // With none of the three home fields set, the box still shows one translated placeholder line
  // instead of staying blank.
  if (lines.empty()) lines.push_back("(" + Translate("No home address") + ")");
  return JoinLines(lines);
}

std::string ContactingSummary(const cContact& c) {
  std::vector<std::string> lines;
  // Each label is translated and set in parentheses before its value, as in "(Home Phone)  value";
  // only non-empty numbers get a line, in the order listed.
  const std::pair<const char*, const std::string*> items[] = {
      {"Home Phone", &c.HomePhone}, {"Home Fax", &c.HomeFax}, {"Home Cellular", &c.HomeMobile}};
  for (const auto& [label, v] : items)
    if (!v->empty()) lines.push_back("(" + Translate(label) + ")  " + *v);
  if (lines.empty()) lines.push_back("(" + Translate("No contact info") + ")");
  return JoinLines(lines);
}

cAddressBookLogic::cAddressBookLogic(cSettingsFiles& s, IDialogs& dialogs, IAddressBookView& view)
    : s_(s), dialogs_(dialogs), view_(view) {}

// The groups are read before they are shown, so the tree and groups_ agree; selecting "" opens the
// main group.
void cAddressBookLogic::Open() {
  groups_ = SortedGroups(s_);
  view_.ShowGroups(groups_, "");
  SelectGroup("");
}

void cAddressBookLogic::SelectGroup(const std::string& group) {
  // The settings object of the group left is released first.
  file_.reset();
  // A group name that no longer exists falls back to the main group "".
  current_ = GroupExists(s_, group) ? group : "";
  file_ = std::make_unique<cGroupFile>(s_, current_);
  // A newly selected group starts with its first contact selected.
  Refill("");
}

// Rebuilds rows_ by reading every contact section of the open file, then selects select, or the
// first row when select is empty; an empty group gets no selection. The choice goes through
// SelectContacts, which drops a name missing from the file.
void cAddressBookLogic::Refill(const std::string& select) {
  rows_.clear();
  for (const auto& name : ContactNames(file_->File())) {
    const cContact c = ReadContact(file_->File(), name);
    rows_.push_back({name, c.Email, c.HomePage});
  }
  std::string chosen = select;
  if (chosen.empty() && !rows_.empty()) chosen = rows_.front().Name;
  view_.ShowContacts(rows_, chosen);
  SelectContacts(chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosen});
}

// Keeps only the names still present in the file, so stale names from the view are dropped; the
// summary shows the first kept name, or blanks when none is left.
void cAddressBookLogic::SelectContacts(const std::vector<std::string>& names) {
  selected_.clear();
  for (const auto& n : names)
    if (ContactExists(file_->File(), n)) selected_.push_back(n);
  if (selected_.empty()) {
    view_.ShowSummary("", "");
  } else {
    const cContact c = ReadContact(file_->File(), selected_.front());
    view_.ShowSummary(HomeSummary(c), ContactingSummary(c));
  }
  UpdateCommands();
}

// Properties and Delete need a selection. Send mail also needs the first contact's e-mail and a
// RequestMail hook, and Visit home page needs its home page. The group commands need any group
// except the main one. The view is told every time, even when nothing changed.
void cAddressBookLogic::UpdateCommands() {
  cAddressBookCommands c;
  const bool one = !selected_.empty();
  c.Properties = one;
  c.Delete = one;
  if (one) {
    const cContact first = ReadContact(file_->File(), selected_.front());
    c.SendMail = !first.Email.empty() && static_cast<bool>(RequestMail);
    c.VisitHomePage = !first.HomePage.empty();
  }
  c.RenameGroup = !current_.empty();
  c.DeleteGroup = !current_.empty();
  commands_ = c;
  view_.CommandsChanged();
}

void cAddressBookLogic::ShowError(const std::exception& e) {
  dialogs_.MessageBox(Translate(kAddressBookCaption), e.what(), MsgIcon::kError);
}

// Only a change to the main group "" fires the hook; changes to other groups fire nothing.
void cAddressBookLogic::MainChanged(const std::string& group) {
  if (group.empty() && MainGroupChanged) MainGroupChanged();
}

// A refusal is shown to the user here, so callers simply return on false. Only cContactError is
// caught.
bool cAddressBookLogic::Writable() {
  try {
    file_->CheckWritable();
    return true;
  } catch (const cContactError& e) {
    ShowError(e);
    return false;
  }
}

void cAddressBookLogic::AddContact() {
  std::string name, email;
  // The dialog comes before the writability check, so Writable is reached only when the user
  // confirms.
  if (!view_.AskNewContact(current_, name, email) || !Writable()) return;
  cContact c;
  c.Name = name;
  // The e-mail is stored cleaned (control characters become blanks, then a 255-byte cut); the name
  // goes to rp::AddContact as typed.
  c.Email = CleanContactField(email);
  try {
    rp::AddContact(file_->File(), c);
  } catch (const cContactError& e) {
    ShowError(e);
    return;
  }
  // The row to select is looked up by CleanContactName(name), not by the raw typed name.
  Refill(CleanContactName(name));
  MainChanged(current_);
}

void cAddressBookLogic::Properties() {
  if (selected_.empty() || !Writable()) return;
  const std::string name = selected_.front();
  // The record is read afresh from the file rather than taken from rows_, so the dialog gets every
  // field.
  cContact c = ReadContact(file_->File(), name);
  if (!view_.EditContact(c)) return;
  c.Name = name;  // the name is not changed here
  try {
    UpdateContact(file_->File(), c);
  } catch (const cContactError& e) {
    ShowError(e);
  }
  // The list is refilled even when the update failed, so the list and summary show what the file
  // holds.
  Refill(name);
  MainChanged(current_);
}

void cAddressBookLogic::DeleteSelected() {
  if (selected_.empty() || !Writable()) return;
  // No is the default button, so a plain confirm keeps the contacts.
  if (dialogs_.MessageBoxWithDefault(Translate(kDeleteCaption), Translate(kDeleteContactsQuestion),
                                     MsgIcon::kWarning, MsgButtons::kYesNo,
                                     MsgResult::kNo) != MsgResult::kYes)
    return;
  try {
    DeleteContacts(file_->File(), selected_);
  } catch (const cContactError& e) {
    ShowError(e);
  }
  // After a delete, the first remaining row is selected.
  Refill("");
  MainChanged(current_);
}

void cAddressBookLogic::SendMail() {
  // Relies on commands_ from the last UpdateCommands, which already required an e-mail and a
  // RequestMail hook.
  if (!commands_.SendMail || selected_.empty()) return;
  RequestMail(MailRequestForContact(file_->File(), selected_.front()));
}

void cAddressBookLogic::SendMailToAddress(const std::string& address) {
  // An address made only of blanks sends nothing; the trimmed text is what goes into the request.
  if (!RequestMail || Trim(address).empty()) return;
  RequestMail(MailRequestForAddresses(s_, Trim(address)));
}

void cAddressBookLogic::VisitHomePage() {
  if (!commands_.VisitHomePage || selected_.empty() || !OpenUrl) return;
  OpenUrl(ReadContact(file_->File(), selected_.front()).HomePage);
}

bool cAddressBookLogic::RenameContact(const std::string& old_name, const std::string& typed) {
  if (!Writable()) return false;
  std::string name;
  try {
    // rp::RenameContact returns the name actually given, and that name, not typed, is selected
    // afterwards.
    name = rp::RenameContact(file_->File(), old_name, typed);
  } catch (const cContactError& e) {
    ShowError(e);
    // On refusal the list is rebuilt with the old name selected, so the edited row shows the
    // unchanged name again.
    Refill(old_name);
    return false;
  }
  Refill(name);
  MainChanged(current_);
  return true;
}

void cAddressBookLogic::NewGroup() {
  std::string typed;
  if (!view_.AskGroupName(typed)) return;
  std::string name;
  try {
    name = CreateGroup(s_, typed);
  } catch (const cContactError& e) {
    ShowError(e);
    return;
  }
  groups_ = SortedGroups(s_);
  // The tree is redrawn with the current group still selected; the contact list is left as it is.
  view_.ShowGroups(groups_, current_);
}

bool cAddressBookLogic::RenameGroup(const std::string& old_name, const std::string& typed) {
  // The main group can't be renamed; this returns false without any message.
  if (!CanRenameGroup(old_name)) return false;
  const bool shown = old_name == current_;
  // The group's settings object is released before its file is renamed.
  if (shown) file_.reset();
  // name starts as old_name so that a failed rename reopens the same group.
  std::string name = old_name;
  bool done = false;
  try {
    name = rp::RenameGroup(s_, old_name, typed);
    done = true;
  } catch (const cContactError& e) {
    ShowError(e);
  }
  groups_ = SortedGroups(s_);
  // Only when the renamed group is the one shown is its file reopened under the new name, with the
  // first selected contact kept selected.
  if (shown) {
    current_ = name;
    file_ = std::make_unique<cGroupFile>(s_, current_);
    view_.ShowGroups(groups_, current_);
    Refill(selected_.empty() ? "" : selected_.front());
  } else {
    view_.ShowGroups(groups_, current_);
  }
  return done;
}

void cAddressBookLogic::DeleteGroup() {
  if (current_.empty()) return;
  if (dialogs_.MessageBoxWithDefault(Translate(kDeleteCaption), Translate(kDeleteGroupQuestion),
                                     MsgIcon::kWarning, MsgButtons::kYesNo,
                                     MsgResult::kNo) != MsgResult::kYes)
    return;
  // The name is copied before file_ is released and the group is deleted.
  const std::string gone = current_;
  file_.reset();
  try {
    rp::DeleteGroup(s_, gone);
  } catch (const cContactError& e) {
    ShowError(e);
    // On failure current_ is unchanged, so the same group file is reopened and that group stays
    // shown.
    file_ = std::make_unique<cGroupFile>(s_, current_);
    return;
  }
  groups_ = SortedGroups(s_);
  view_.ShowGroups(groups_, "");
  SelectGroup("");
}

void cAddressBookLogic::SendMailToGroup(const std::string& group) {
  if (!RequestMail || !GroupExists(s_, group)) return;
  // A separate file object is used, so the shown group's file_ is left alone even when group is a
  // different group.
  cGroupFile file(s_, group);
  const cContactMailRequest r =
      MailRequestForAddresses(s_, MailRequestForGroup(file.File()).MailTo);
  if (r.MailTo.empty()) return;
  RequestMail(r);
}

bool cAddressBookLogic::AcceptDrop(const std::string& target) const {
  // A drop onto the group already shown, or onto a group that no longer exists, is refused.
  return target != current_ && GroupExists(s_, target);
}

void cAddressBookLogic::DropContacts(const std::vector<std::string>& names,
                                     const std::string& target) {
  // Both the source group (through Writable) and the target group must be writable before any
  // contact moves.
  if (!AcceptDrop(target) || names.empty() || !Writable()) return;
  cGroupFile to(s_, target);
  try {
    to.CheckWritable();
  } catch (const cContactError& e) {
    ShowError(e);
    return;
  }
  // Each contact moves on its own: one refused (its name taken in the
  // target) does not hold back the others, and is named in the error.
  std::vector<std::string> refused;
  for (const auto& n : names) {
    try {
      MoveContact(n, file_->File(), to.File());
    } catch (const cContactError& e) {
      // Any error other than a refusal stops the loop: contacts already moved stay moved, and the
      // rest are not tried.
      if (e.kind() != cContactError::kRefused) {
        ShowError(e);
        break;
      }
      refused.push_back(n);
    }
  }
  if (!refused.empty()) {
    std::string list;
    // Each refused name goes on its own line after the translated message.
    for (const auto& n : refused) list += "\r\n" + n;
    dialogs_.MessageBox(Translate(kAddressBookCaption), Translate(kContactExists) + list,
                        MsgIcon::kWarning);
  }
  Refill("");
  MainChanged(current_);
  // Both groups are announced, so the hook fires when either the source or the target is the main
  // group.
  MainChanged(target);
}

cWindowPlace cAddressBookLogic::ReadPlace(const std::vector<cScreenRect>& screens) const {
  cWindowPlace p;
  // Missing keys fall back to cWindowPlace's defaults; with no options file those defaults come
  // back unchanged.
  if (!s_.OptionsFile) return p;
  const auto& f = *s_.OptionsFile;
  p.Height = f.ReadInteger(kAddressBookSection, "Height", p.Height);
  p.Width = f.ReadInteger(kAddressBookSection, "Width", p.Width);
  p.Top = f.ReadInteger(kAddressBookSection, "Top", p.Top);
  p.Left = f.ReadInteger(kAddressBookSection, "Left", p.Left);
  // A damaged size gives the designed one rather than a window too small to
  // see.
  if (p.Width < 200 || p.Width > 20000) p.Width = kAddressBookDesignedWidth;
  // The same rule applies to the height: a stored 100, for example, becomes
  // kAddressBookDesignedHeight (520).
  if (p.Height < 150 || p.Height > 20000) p.Height = kAddressBookDesignedHeight;
  // A stored position is checked only when both coordinates are non-negative; a position off every
  // screen resets both to -1, which leaves the placement to the desktop.
  if (p.Left >= 0 && p.Top >= 0 && !WindowOnScreen(p.Left, p.Top, p.Width, p.Height, screens))
    p.Left = p.Top = -1;
  return p;
}

// All four values are written in one BatchUpdate; an IoError is swallowed.
void cAddressBookLogic::SavePlace(const cWindowPlace& p) {
  if (!s_.OptionsFile) return;
  auto& f = *s_.OptionsFile;
  try {
    platform::IniFile::BatchUpdate batch(f);
    f.WriteInteger(kAddressBookSection, "Height", p.Height);
    f.WriteInteger(kAddressBookSection, "Width", p.Width);
    f.WriteInteger(kAddressBookSection, "Top", p.Top);
    f.WriteInteger(kAddressBookSection, "Left", p.Left);
  } catch (const platform::IoError&) {
    // A convenience only; the next write tries again.
  }
}

cColumnLayout cAddressBookLogic::RestoreColumns() const {
  return LoadColumnLayout(s_, kAddressBookColumnsSection, kAddressBookColumnCount);
}

void cAddressBookLogic::SaveColumns(const cColumnLayout& measured) {
  SaveColumnLayout(s_, kAddressBookColumnsSection, measured);
}

}  // namespace rp
