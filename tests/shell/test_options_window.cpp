// The options window's logic against a recording view: every control's key,
// default and round trip, the save rules and the dialogs.
#include <gtest/gtest.h>

#include <map>

#include "platform/MemFileSystem.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitOptionsWindow.h"

namespace rp {
namespace {

constexpr const char* kHome = "/home/ann/";
constexpr const char* kOptionsPath = "/home/ann/DA3_Options.ini";

// The view stores each Set call in a map keyed by control name and answers reads from it. Reads
// use at(), so asking for a control the logic never filled throws std::out_of_range and fails the
// test.
class FakeOptionsView : public IOptionsView {
 public:
  void ShowPage(int index) override { page = index; }
  void SetChecked(const std::string& c, bool on) override { checks[c] = on; }
  bool Checked(const std::string& c) const override { return checks.at(c); }
  void SetText(const std::string& c, const std::string& t) override { texts[c] = t; }
  std::string Text(const std::string& c) const override { return texts.at(c); }
  void SetNumber(const std::string& c, int v) override { numbers[c] = v; }
  int Number(const std::string& c) const override { return numbers.at(c); }
  void SetChoice(const std::string& c, int i) override { choices[c] = i; }
  int Choice(const std::string& c) const override { return choices.at(c); }
  void SetEnabled(const std::string& c, bool on) override { enabled[c] = on; }
  void ShowFont(const std::string& c, const cFontSetting& f, const std::string& text) override {
    fonts[c] = f;
    samples[c] = text;
  }
  // The dialog answers come from next_font and next_file; an empty optional means the user
  // cancelled.
  bool AskFont(cFontSetting& f) override {
    if (!next_font) return false;
    f = *next_font;
    return true;
  }
  std::optional<std::string> AskExistingFile(const std::string& filter,
                                             const std::string& ext) override {
    // The filter and extension are kept so tests can check what the dialog was asked for.
    last_filter = filter;
    last_ext = ext;
    return next_file;
  }

  // page stays at -1 until ShowPage runs, so a test can tell whether Open chose a page.
  int page = -1;
  std::map<std::string, bool> checks, enabled;
  std::map<std::string, std::string> texts, samples;
  std::map<std::string, int> numbers, choices;
  std::map<std::string, cFontSetting> fonts;
  std::optional<cFontSetting> next_font;
  std::optional<std::string> next_file;
  std::string last_filter, last_ext;
};

// A sound player that only records each path it is asked to play.
class RecordingPlayer : public platform::SoundPlayer {
 public:
  void Play(const std::string& path) override { played.push_back(path); }
  std::vector<std::string> played;
};

class OptionsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.CreateDirectory("/home");
    fs_.CreateDirectory(kHome);
  }
  // Opens the settings files of kHome, resolves the folder locations, then builds the logic on
  // them. A second call replaces both the settings and the logic, reading the files again as a new
  // start would.
  void OpenFiles() {
    settings_ = OpenSettingsFiles(fs_, kHome);
    ResolveLocations(*settings_);
    logic_ = std::make_unique<cOptionsWindowLogic>(*settings_, view_, player_, 1);
  }
  platform::MemFileSystem fs_;
  std::unique_ptr<cSettingsFiles> settings_;
  FakeOptionsView view_;
  RecordingPlayer player_;
  std::unique_ptr<cOptionsWindowLogic> logic_;
};

// One row per control: its name, where its key lives, what the window shows
// when the key is missing, and a value that must survive OK and reopening.
TEST_F(OptionsWindowTest, EveryControlLoadsItsDefaultAndRoundTrips) {
  struct Row {
    const char* name;
    const char* section;
    const char* key;
    const char* shown_default;  // "1"/"0" for boxes, the number or text otherwise
    const char* stored;         // the value set before OK, and read back
  };
  const Row rows[] = {
      {"chkTrashPrompt", "Options", "TrashPrompt", "1", "0"},
      {"chkSendMailAfterFetch", "Options", "SendMailAfterFetch", "1", "0"},
      {"chkCheckForMailOnStartup", "Options", "CheckForMailOnStartup", "0", "1"},
      {"chkStartInTray", "Options", "StartInTray", "0", "1"},
      {"chkMinToTray", "Options", "MinToTray", "0", "1"},
      {"chkShowFullFrom", "Options", "ShowFullFrom", "0", "1"},
      {"chkVerifyMail", "Options", "VerifyMail", "0", "1"},
      {"sedVerifyMailInterval", "Options", "VerifyMailInterval", "5", "17"},
      {"chkMarkMsgRead", "Options", "MarkMsgRead", "1", "0"},
      {"sedMarkMsgReadTimeout", "Options", "MarkMsgReadTimeout", "5", "60"},
      {"chkDisableAutoComplete", "Options", "DisableAutoComplete", "0", "1"},
      {"chkShowOnlyPeopleInContactPane", "Options", "ShowOnlyPeopleInContactPane", "0", "1"},
      {"chkNotifyNewMail", "Options", "NotifyNewMail", "1", "0"},
      {"chkQuoteReplies", "Message", "QuoteReplies", "1", "0"},
      {"chkQuoteForwards", "Message", "QuoteForwards", "1", "0"},
      {"chkInsertDefSig", "Message", "InsertDefSig", "1", "0"},
      {"chkInsertDateTime", "Message", "InsertDateTime", "0", "1"},
      {"edtDefSubject", "Message", "DefSubject", "", "Weekly report"},
      {"edtDefBCC", "Message", "DefBCC", "", "archive@example.org"},
      {"edtMsgQuoteChar", "Message", "MsgQuoteChar", ">", "|"},
      {"cmbSigPositionBottom", "Message", "SigPositionBottom", "0", "1"},
      {"edtReplyFormat", "Replying", "ReplyFormat", "", "On $DATE, $FROM wrote:"},
      {"edtReplyPrefix", "Replying", "ReplyPrefix", "Re:", "AW:"},
      {"edtForwardPrefix", "Replying", "ForwardPrefix", "FW:", "WG:"},
      {"edtNewMailSound", "Sounds", "NewMailSound", "", "/snd/new.wav"},
      {"edtMailErrorSound", "Sounds", "MailErrorSound", "", "/snd/error.wav"},
      {"edtMailSentSound", "Sounds", "MailSentSound", "", "/snd/sent.wav"},
      {"chkLogPOP3", "Logging", "LogPOP3", "0", "1"},
      {"chkLogSMTP", "Logging", "LogSMTP", "0", "1"},
      {"chkLogErrors", "Logging", "LogErrors", "0", "1"},
      {"chkVerifyDefClient", "Options", "VerifyDefClient", "1", "0"},
      {"chkHangUpAfterOp", "Options", "HangUpAfterOp", "0", "1"},
      {"chkAdvanced_UseCostumBrowser", "Options", "Advanced_UseCostumBrowser", "0", "1"},
      {"edtAdvanced_Browser", "Options", "Advanced_Browser", "", "/usr/bin/firefox"},
      {"chkAdvanced_SuppressErrors", "Options", "Advanced_SuppressErrors", "0", "1"},
      {"chkDoNotShowSysTrayIcon", "Options", "DoNotShowSysTrayIcon", "0", "1"},
      {"chkEmptyTrashOnQuit", "Options", "EmptyTrashOnQuit", "0", "1"},
      {"chkDoNotLoadRAS", "Options", "DoNotLoadRAS", "0", "1"},
      {"chkPromptStartupPwd", "Options", "PromptStartupPwd", "0", "1"},
  };
  // The table covers the whole window (the fonts, folders and password have
  // tests of their own).
  size_t plain = 0;
  // Counts the controls that are not fonts, folders or the startup password. This must equal the
  // number of rows, so a control added without a row fails the test.
  for (const cOptionControl& c : OptionControls()) {
    if (c.kind != TOptionControlKind::kFont && c.kind != TOptionControlKind::kFolder &&
        c.kind != TOptionControlKind::kStartupPwd)
      ++plain;
  }
  EXPECT_EQ(plain, std::size(rows));

  OpenFiles();
  logic_->Open();
  // Open must show the first page.
  EXPECT_EQ(view_.page, 0);
  // Reads a control's shown value as text, choosing the map by name prefix. chk reads the check
  // map as 1 or 0, sed the numbers, cmb the choices, and anything else the texts.
  auto shown = [&](const Row& r) -> std::string {
    const std::string n = r.name;
    if (n.rfind("chk", 0) == 0) return view_.checks.at(n) ? "1" : "0";
    if (n.rfind("sed", 0) == 0) return std::to_string(view_.numbers.at(n));
    if (n.rfind("cmb", 0) == 0) return std::to_string(view_.choices.at(n));
    return view_.texts.at(n);
  };
  // The inverse of shown: it puts the row's stored value into the matching view map.
  auto set = [&](const Row& r) {
    const std::string n = r.name;
    if (n.rfind("chk", 0) == 0)
      view_.checks[n] = std::string(r.stored) == "1";
    else if (n.rfind("sed", 0) == 0)
      view_.numbers[n] = std::stoi(r.stored);
    else if (n.rfind("cmb", 0) == 0)
      view_.choices[n] = std::stoi(r.stored);
    else
      view_.texts[n] = r.stored;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each control's name is its key after a three-letter prefix, e.g. chkTrashPrompt for
    // TrashPrompt; the section is not part of the name.
    EXPECT_EQ(std::string(r.name).substr(3), r.key);
    EXPECT_EQ(shown(r), r.shown_default);
    set(r);
  }
  // Writes every control's value from the view into the options file.
  logic_->Save();

  // Read back through the file itself, then through a new window.
  const platform::IniFile& ini = *settings_->OptionsFile;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // <missing> differs from every stored value, so an absent key cannot pass as an empty one.
    const std::string stored = ini.ReadString(r.section, r.key, "<missing>");
    EXPECT_EQ(stored, r.stored);
  }
  // The files are opened again, and a second window fills a fresh view from them.
  OpenFiles();
  FakeOptionsView fresh;
  cOptionsWindowLogic again(*settings_, fresh, player_, 1);
  again.Open();
  // Copying fresh into view_ lets shown, which captures view_ by reference, read the new window's
  // values.
  view_ = fresh;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(shown(r), r.stored);
  }
}

// With the keys missing, the readers used elsewhere and the window start from different defaults.
// SendMailAfterFetch reads false but shows checked, and ReplyPrefix reads RE: but shows Re:. After
// OK the file holds the window's values, so both sides read the same.
TEST_F(OptionsWindowTest, MissingKeysShowTheWindowsDefaultsAndOkMakesReadersAgree) {
  OpenFiles();
  // The readers that act on the keys.
  EXPECT_FALSE(ReadOption(*settings_->OptionsFile, opt::SendMailAfterFetch));
  EXPECT_EQ(ReadOption(*settings_->OptionsFile, opt::ReplyPrefix), "RE:");
  logic_->Open();
  EXPECT_TRUE(view_.checks.at("chkSendMailAfterFetch"));
  EXPECT_EQ(view_.texts.at("edtReplyPrefix"), "Re:");
  logic_->Save();
  EXPECT_TRUE(ReadOption(*settings_->OptionsFile, opt::SendMailAfterFetch));
  EXPECT_EQ(ReadOption(*settings_->OptionsFile, opt::ReplyPrefix), "Re:");
}

TEST_F(OptionsWindowTest, AQuotingTextWithABlankIsStoredInQuotesAndKeepsIt) {
  OpenFiles();
  logic_->Open();
  view_.texts["edtMsgQuoteChar"] = "> ";
  logic_->Save();
  // The stored line carries the value in double quotes, so the trailing blank survives and "> " is
  // read back with its space.
  EXPECT_NE(fs_.GetFile(kOptionsPath).find("MsgQuoteChar=\"> \""), std::string::npos);
  EXPECT_EQ(ReadOption(*settings_->OptionsFile, opt::MsgQuoteChar), "> ");
  logic_->Open();
  EXPECT_EQ(view_.texts.at("edtMsgQuoteChar"), "> ");
}

TEST_F(OptionsWindowTest, NumbersStayWithinOneToSixty) {
  // 0 and 999 are shown clamped to 1 and 60, and -3 typed in the box is saved as 1.
  fs_.PutFile(kOptionsPath, "[Options]\r\nVerifyMailInterval=0\r\nMarkMsgReadTimeout=999\r\n");
  OpenFiles();
  logic_->Open();
  EXPECT_EQ(view_.numbers.at("sedVerifyMailInterval"), 1);
  EXPECT_EQ(view_.numbers.at("sedMarkMsgReadTimeout"), 60);
  view_.numbers["sedVerifyMailInterval"] = -3;
  logic_->Save();
  EXPECT_EQ(ReadOption(*settings_->OptionsFile, opt::VerifyMailInterval), 1);
}

TEST_F(OptionsWindowTest, FoldersShowTheLocationsInForceAndOkStoresThemExpanded) {
  // $APPDIR in the stored location is shown expanded, as the settings resolved it. Save with the
  // Folders page untouched writes that expanded path over the original.
  fs_.PutFile(kOptionsPath, "[Locations]\r\nMail=$APPDIR/Mail/\r\n");
  OpenFiles();
  logic_->Open();
  const std::string mail = view_.texts.at("edtMail");
  EXPECT_EQ(mail, settings_->MailFolder);
  EXPECT_EQ(mail.find("$APPDIR"), std::string::npos);
  EXPECT_EQ(view_.texts.at("edtAttachments"), settings_->AttachmentsFolder);
  EXPECT_EQ(view_.texts.at("edtContacts"), settings_->ContactsFolder);
  logic_->Save();  // the Folders page untouched
  EXPECT_EQ(settings_->OptionsFile->ReadString("Locations", "Mail", ""), mail);
}

TEST_F(OptionsWindowTest, FontsChangeOnlyWhenChosenAndSaveReportsIt) {
  fs_.PutFile(kOptionsPath, "[MainWindowFont]\r\nFontName=DejaVu Sans\r\nFontSize=11\r\n");
  OpenFiles();
  logic_->Open();
  // The sample text is the font name and its size in points. With no MsgCompFont key, the default
  // MS Sans Serif 8pt is shown.
  EXPECT_EQ(view_.samples.at("lblMainWindowFont"), "DejaVu Sans 11pt");
  EXPECT_EQ(view_.samples.at("lblMsgCompFont"), "MS Sans Serif 8pt");
  // FontsChanged stays false for a Save with no font chosen and after a cancelled choice. It turns
  // true only once a font is picked in the dialog.
  EXPECT_FALSE(logic_->Save().FontsChanged);

  logic_->ChooseFont(opt::MsgPreviewFont);  // cancelled
  EXPECT_FALSE(logic_->Save().FontsChanged);

  cFontSetting chosen;
  chosen.Name = "Liberation Serif";
  chosen.Size = 14;
  chosen.Bold = true;
  view_.next_font = chosen;
  logic_->ChooseFont(opt::MsgPreviewFont);
  EXPECT_EQ(view_.samples.at("lblMsgPreviewFont"), "Liberation Serif 14pt");
  EXPECT_TRUE(logic_->Save().FontsChanged);
  cFontSetting back;
  // The chosen name, size and bold flag are all read back from the file.
  ReadFontSetting(back, *settings_->OptionsFile, opt::MsgPreviewFont);
  EXPECT_EQ(back.Name, "Liberation Serif");
  EXPECT_EQ(back.Size, 14);
  EXPECT_TRUE(back.Bold);
}

TEST_F(OptionsWindowTest, TheStartupPasswordBoxStartsEmptyAndOnlyANewPasswordIsStored) {
  OpenFiles();
  SetStartupPassword(*settings_->OptionsFile, "old secret", 1);
  const std::string stored = settings_->OptionsFile->ReadString("Options", "StartupPwd", "");
  logic_->Open();
  // The box never shows the stored hash. An empty box on Save keeps the hash byte for byte.
  EXPECT_EQ(view_.texts.at("edtStartupPwd"), "");
  logic_->Save();  // nothing typed: the password is kept
  EXPECT_EQ(settings_->OptionsFile->ReadString("Options", "StartupPwd", ""), stored);
  EXPECT_TRUE(CheckStartupPassword(*settings_->OptionsFile, "old secret"));

  view_.texts["edtStartupPwd"] = "new secret";
  logic_->Save();
  // Reopening the files checks what reached the file: only the new password matches.
  OpenFiles();  // the next start
  EXPECT_TRUE(CheckStartupPassword(*settings_->OptionsFile, "new secret"));
  EXPECT_FALSE(CheckStartupPassword(*settings_->OptionsFile, "old secret"));
}

TEST_F(OptionsWindowTest, CancelWritesNothing) {
  // The file includes a comment line, so any rewrite at all would change its bytes.
  fs_.PutFile(kOptionsPath, "[Options]\r\nTrashPrompt=0\r\n; a comment\r\n");
  OpenFiles();
  const std::string before = fs_.GetFile(kOptionsPath);
  logic_->Open();
  view_.checks["chkTrashPrompt"] = true;
  view_.next_font = cFontSetting{};
  // A changed check and a chosen font are both pending when the window is dropped.
  logic_->ChooseFont(opt::MainWindowFont);
  // Cancel: the window goes without Save.
  logic_.reset();
  settings_.reset();
  EXPECT_EQ(fs_.GetFile(kOptionsPath), before);
}

TEST_F(OptionsWindowTest, TheBrowserBoxFollowsItsCheckAndTheDialogsFillTheBoxes) {
  OpenFiles();
  logic_->Open();
  // The custom browser is unchecked by default, so its box and button start disabled.
  // ChooseBrowser then leaves the box empty even though a file is ready.
  EXPECT_FALSE(view_.enabled.at("edtAdvanced_Browser"));
  EXPECT_FALSE(view_.enabled.at("btnAdvanced_Browser"));
  view_.next_file = "/opt/browser/run";
  logic_->ChooseBrowser();  // disabled: does nothing
  EXPECT_EQ(view_.texts.at("edtAdvanced_Browser"), "");

  view_.checks["chkAdvanced_UseCostumBrowser"] = true;
  // BrowserCheckChanged is called after the check changes, and it enables the box.
  logic_->BrowserCheckChanged();
  EXPECT_TRUE(view_.enabled.at("edtAdvanced_Browser"));
  logic_->ChooseBrowser();
  EXPECT_EQ(view_.texts.at("edtAdvanced_Browser"), "/opt/browser/run");
  // The browser dialog uses the all-files filter; the sound dialog below asks for the wav
  // extension.
  EXPECT_EQ(view_.last_filter, "All files (*)|*");

  view_.next_file = "/snd/bell.wav";
  logic_->ChooseSound("NewMailSound");
  EXPECT_EQ(view_.texts.at("edtNewMailSound"), "/snd/bell.wav");
  EXPECT_EQ(view_.last_ext, "wav");
  // TestSound plays the path now in the box, which has not been saved.
  logic_->TestSound("NewMailSound");
  EXPECT_EQ(player_.played, (std::vector<std::string>{"/snd/bell.wav"}));
  view_.next_file.reset();
  logic_->ChooseSound("MailSentSound");  // cancelled
  // A cancelled sound dialog leaves its box as it was, here empty.
  EXPECT_EQ(view_.texts.at("edtMailSentSound"), "");
}

}  // namespace
}  // namespace rp
