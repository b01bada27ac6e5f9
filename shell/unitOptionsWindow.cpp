/*
 * Drives the options window through IOptionsView from one static table of controls. Each table
 * entry gives a control's name, kind, page, INI section and defaults, and its key is the name
 * without the three-letter prefix. Open walks the table and reads the options file into the view,
 * except folder boxes, which show the locations already resolved in the settings object. Save
 * walks the same table in the same order and writes the view back inside one batch update. The
 * three fonts are held in the logic object between Open and Save, so ChooseFont edits them there,
 * and font_changed_ carries a font choice through to the result of Save.
 */
#include "shell/unitOptionsWindow.h"

#include <algorithm>

namespace rp {

namespace {

using K = TOptionControlKind;

// A check box may sit in any section; its int and text defaults stay zero and empty.
cOptionControl Check(const char* name, int page, const char* section, bool def) {
  return {name, K::kCheck, page, section, def, 0, ""};
}
// Every number box lives in section "Options"; only the int default is used.
cOptionControl Number(const char* name, int page, int def) {
  return {name, K::kNumber, page, "Options", false, def, ""};
}
cOptionControl Edit(const char* name, int page, const char* section, const char* def,
                    K kind = K::kEdit) {
  return {name, kind, page, section, false, 0, def};
}
// Font samples all go on page 4, and the section is the name past its "lbl" prefix:
// "lblMsgCompFont" reads section "MsgCompFont", the same name ChooseFont receives and turns back
// into the label name.
cOptionControl Font(const char* name) {
  return {name, K::kFont, 4, name + 3, false, 0, ""};
}

// Keeps a number box within 1 to 60 on both load and save: a stored 0 shows as 1, and a typed 90
// is stored as 60.
int ClampNumber(int v) {
  return std::clamp(v, kOptionNumberMin, kOptionNumberMax);
}

}  // namespace

const std::vector<cOptionControl>& OptionControls() {
  // The window's own defaults: "SendMailAfterFetch" shows checked and the
  // reply prefix "Re:" when the key is missing, although the readers that
  // act on them take false and "RE:". OK stores what is shown, and from
  // then on both agree.
  static const std::vector<cOptionControl> controls = {
      // General
      Check("chkTrashPrompt", 0, "Options", true),
      Check("chkSendMailAfterFetch", 0, "Options", true),
      Check("chkCheckForMailOnStartup", 0, "Options", false),
      Check("chkStartInTray", 0, "Options", false),
      Check("chkMinToTray", 0, "Options", false),
      Check("chkShowFullFrom", 0, "Options", false),
      Check("chkVerifyMail", 0, "Options", false),
      Number("sedVerifyMailInterval", 0, 5),
      Check("chkMarkMsgRead", 0, "Options", true),
      Number("sedMarkMsgReadTimeout", 0, 5),
      // More options
      Check("chkDisableAutoComplete", 1, "Options", false),
      Check("chkShowOnlyPeopleInContactPane", 1, "Options", false),
      Check("chkNotifyNewMail", 1, "Options", true),
      // Message
      Check("chkQuoteReplies", 2, "Message", true),
      Check("chkQuoteForwards", 2, "Message", true),
      Check("chkInsertDefSig", 2, "Message", true),
      Check("chkInsertDateTime", 2, "Message", false),
      Edit("edtDefSubject", 2, "Message", ""),
      Edit("edtDefBCC", 2, "Message", ""),
      Edit("edtMsgQuoteChar", 2, "Message", ">", K::kQuoteText),
      {"cmbSigPositionBottom", K::kSigPosition, 2, "Message", false, 0, ""},
      // Replying
      Edit("edtReplyFormat", 3, "Replying", ""),
      Edit("edtReplyPrefix", 3, "Replying", "Re:"),
      Edit("edtForwardPrefix", 3, "Replying", "FW:"),
      // Fonts
      Font("lblMainWindowFont"),
      Font("lblMsgPreviewFont"),
      Font("lblMsgCompFont"),
      // Sounds
      Edit("edtNewMailSound", 5, "Sounds", ""),
      Edit("edtMailErrorSound", 5, "Sounds", ""),
      Edit("edtMailSentSound", 5, "Sounds", ""),
      // Folders
      Edit("edtMail", 6, "Locations", "", K::kFolder),
      Edit("edtAttachments", 6, "Locations", "", K::kFolder),
      Edit("edtContacts", 6, "Locations", "", K::kFolder),
      // Logging
      Check("chkLogPOP3", 7, "Logging", false),
      Check("chkLogSMTP", 7, "Logging", false),
      Check("chkLogErrors", 7, "Logging", false),
      // Advanced
      Check("chkVerifyDefClient", 8, "Options", true),
      Check("chkHangUpAfterOp", 8, "Options", false),
      Check("chkAdvanced_UseCostumBrowser", 8, "Options", false),
      Edit("edtAdvanced_Browser", 8, "Options", ""),
      Check("chkAdvanced_SuppressErrors", 8, "Options", false),
      Check("chkDoNotShowSysTrayIcon", 8, "Options", false),
      Check("chkEmptyTrashOnQuit", 8, "Options", false),
      Check("chkDoNotLoadRAS", 8, "Options", false),
      // Security
      Check("chkPromptStartupPwd", 9, "Options", false),
      Edit("edtStartupPwd", 9, "Options", "", K::kStartupPwd),
  };
  return controls;
}

// The page numbers in the control table count into this list, so 4 is "Fonts" and 9 is "Security".
const std::vector<std::string>& OptionPages() {
  static const std::vector<std::string> pages = {"General",  "More options", "Message", "Replying",
                                                 "Fonts",    "Sounds",       "Folders", "Logging",
                                                 "Advanced", "Security"};
  return pages;
}

std::string FontSampleText(const cFontSetting& font) {
  return font.Name + " " + std::to_string(font.Size) + "pt";
}

// password_iterations_ is only passed on to SetStartupPassword, when Save stores a newly typed
// password.
cOptionsWindowLogic::cOptionsWindowLogic(cSettingsFiles& settings, IOptionsView& view,
                                         platform::SoundPlayer& sound, int password_iterations)
    : settings_(settings), view_(view), sound_(sound), password_iterations_(password_iterations) {}

// Maps a font section to one of the three fonts held between Open and Save; any other section
// gives nullptr, which ChooseFont turns into a no-op.
cFontSetting* cOptionsWindowLogic::FontOf(const std::string& section) {
  if (section == opt::MainWindowFont) return &main_font_;
  if (section == opt::MsgPreviewFont) return &preview_font_;
  if (section == opt::MsgCompFont) return &comp_font_;
  return nullptr;
}

// Open is what loads the held fonts that Save later writes back, so it has to run before
// ChooseFont and Save.
void cOptionsWindowLogic::Open() {
  const platform::IniFile& ini = *settings_.OptionsFile;
  view_.ShowPage(0);
  // Cleared on each opening so that FontsChanged reports only font choices made since this Open.
  font_changed_ = false;
  for (const cOptionControl& c : OptionControls()) {
    const std::string key = c.Key();
    switch (c.kind) {
      case K::kCheck:
        view_.SetChecked(c.name, ini.ReadBool(c.section, key, c.def_bool));
        break;
      case K::kNumber:
        view_.SetNumber(c.name, ClampNumber(ini.ReadInteger(c.section, key, c.def_int)));
        break;
      case K::kEdit:
      case K::kQuoteText:
        view_.SetText(c.name, ini.ReadString(c.section, key, c.def_text));
        break;
      case K::kSigPosition:
        // A stored true selects index 1, "After"; a missing key falls back to the table default,
        // false, which selects "Before".
        view_.SetChoice(c.name, ini.ReadBool(c.section, key, c.def_bool) ? 1 : 0);
        break;
      case K::kFont: {
        cFontSetting* f = FontOf(c.section);
        ReadFontSetting(*f, ini, c.section);
        view_.ShowFont(c.name, *f, FontSampleText(*f));
        break;
      }
      case K::kFolder:
        // The locations in force, "$APPDIR" already expanded.
        view_.SetText(c.name, key == "Mail"          ? settings_.MailFolder
                              : key == "Attachments" ? settings_.AttachmentsFolder
                                                     : settings_.ContactsFolder);
        break;
      case K::kStartupPwd:
        // Only a hash is stored, which cannot be shown: the box starts
        // empty and a password typed into it replaces the stored one.
        view_.SetText(c.name, "");
        break;
    }
  }
  // Called after the loop so that the browser path box and its button take the enabled state of
  // the check box just loaded.
  BrowserCheckChanged();
}

void cOptionsWindowLogic::BrowserCheckChanged() {
  const bool on = view_.Checked("chkAdvanced_UseCostumBrowser");
  view_.SetEnabled("edtAdvanced_Browser", on);
  view_.SetEnabled("btnAdvanced_Browser", on);
}

// Works on a copy so that a cancelled dialog leaves the held font untouched. The sample label is
// rebuilt as "lbl" plus the section, matching the table's names.
void cOptionsWindowLogic::ChooseFont(const std::string& section) {
  cFontSetting* f = FontOf(section);
  if (!f) return;
  cFontSetting chosen = *f;
  if (!view_.AskFont(chosen)) return;
  *f = chosen;
  view_.ShowFont("lbl" + section, *f, FontSampleText(*f));
  font_changed_ = true;
}

// The key names the edit box: "NewMailSound" fills "edtNewMailSound" with the chosen path, and a
// cancelled dialog leaves the box unchanged.
void cOptionsWindowLogic::ChooseSound(const std::string& key) {
  if (auto path = view_.AskExistingFile("Wave files (*.wav)|*.wav|All files (*)|*", "wav")) {
    view_.SetText("edt" + key, *path);
  }
}

// Plays whatever path the box holds now, even before OK has stored it.
void cOptionsWindowLogic::TestSound(const std::string& key) {
  PlayEventSound(sound_, *settings_.OptionsFile, view_.Text("edt" + key), true);
}

// Does nothing while the custom browser check box is off, in step with the button that
// BrowserCheckChanged disables.
void cOptionsWindowLogic::ChooseBrowser() {
  if (!view_.Checked("chkAdvanced_UseCostumBrowser")) return;
  if (auto path = view_.AskExistingFile("All files (*)|*", "")) {
    view_.SetText("edtAdvanced_Browser", *path);
  }
}

cOptionsApplied cOptionsWindowLogic::Save() {
  platform::IniFile& ini = *settings_.OptionsFile;
  {
    // The batch object lives only for this inner block, so every write of the loop falls within it
    // and the batch ends before the result is built.
    platform::IniFile::BatchUpdate batch(ini);
    for (const cOptionControl& c : OptionControls()) {
      const std::string key = c.Key();
      switch (c.kind) {
        case K::kCheck:
          ini.WriteBool(c.section, key, view_.Checked(c.name));
          break;
        case K::kNumber:
          ini.WriteInteger(c.section, key, ClampNumber(view_.Number(c.name)));
          break;
        case K::kEdit:
        // A folder box stores its text as it stands, so a location shown expanded from "$APPDIR"
        // is written back as the expanded path unless it is edited.
        case K::kFolder:
          ini.WriteString(c.section, key, view_.Text(c.name));
          break;
        case K::kQuoteText: {
          // Values are trimmed when read: quotes keep a blank alive.
          std::string text = view_.Text(c.name);
          // Example: "> " is stored as "\"> \"" so its trailing blank survives the trimming on
          // read, while ">" holds no blank and is stored bare.
          if (text.find(' ') != std::string::npos) text = "\"" + text + "\"";
          ini.WriteString(c.section, key, text);
          break;
        }
        case K::kSigPosition:
          // Index 1 ("After") stores true; any other index stores false.
          ini.WriteBool(c.section, key, view_.Choice(c.name) == 1);
          break;
        case K::kFont:
          // Writes the held font, which is the one Open read unless ChooseFont replaced it.
          WriteFontSetting(*FontOf(c.section), ini, c.section);
          break;
        case K::kStartupPwd: {
          const std::string typed = view_.Text(c.name);
          // An empty box keeps the stored password; any typed text replaces it, hashed with
          // password_iterations_.
          if (!typed.empty()) SetStartupPassword(ini, typed, password_iterations_);
          break;
        }
      }
    }
  }
  // FontsChanged tells the caller to reapply the fonts only when a font was chosen since Open.
  cOptionsApplied applied;
  applied.FontsChanged = font_changed_;
  return applied;
}

}  // namespace rp
