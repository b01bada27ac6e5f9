// The options window without its widgets: which control shows which key of
// "DA3_Options.ini", with which default, and in which order the window
// loads and stores them.
//
// Check boxes and edit boxes are named by their kind and key ("chk" or
// "edt" followed by the key: "chkTrashPrompt" stores "TrashPrompt"), the
// number boxes by "sed", the signature position list by "cmb" and the font
// samples by "lbl" followed by the font's section. The key is the name
// without its first three characters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitOptions.h"
#include "shell/unitUtils.h"

namespace rp {

enum class TOptionControlKind {
  kCheck,        // check box: ReadBool / WriteBool
  kNumber,       // number box from 1 to 60
  kEdit,         // edit box: the text as it is
  kQuoteText,    // edit box whose text is stored in double quotes when it holds a blank
  kSigPosition,  // list "Before" / "After": true when "After"
  kFont,         // font sample: the section's font
  kFolder,       // edit box: shows the location in force, stores what it holds
  kStartupPwd,   // password box: starts empty, stores a new password only
};

struct cOptionControl {
  const char* name;
  TOptionControlKind kind;
  int page;             // 0 "General" ... 9 "Security"
  const char* section;  // kFont: the font's section
  bool def_bool = false;
  int def_int = 0;
  const char* def_text = "";
  std::string Key() const { return std::string(name).substr(3); }
};

// Every control of the window, in the order OK stores them.
const std::vector<cOptionControl>& OptionControls();

// The page captions, in order.
const std::vector<std::string>& OptionPages();

inline constexpr int kOptionNumberMin = 1;
inline constexpr int kOptionNumberMax = 60;

// The sample text of a font: its name, a blank, the size and "pt".
std::string FontSampleText(const cFontSetting& font);

class IOptionsView {
 public:
  virtual ~IOptionsView() = default;
  virtual void ShowPage(int index) = 0;
  virtual void SetChecked(const std::string& control, bool on) = 0;
  virtual bool Checked(const std::string& control) const = 0;
  virtual void SetText(const std::string& control, const std::string& text) = 0;
  virtual std::string Text(const std::string& control) const = 0;
  virtual void SetNumber(const std::string& control, int value) = 0;
  virtual int Number(const std::string& control) const = 0;
  // The signature position list: 0 "Before", 1 "After".
  virtual void SetChoice(const std::string& control, int index) = 0;
  virtual int Choice(const std::string& control) const = 0;
  virtual void SetEnabled(const std::string& control, bool enabled) = 0;
  virtual void ShowFont(const std::string& control, const cFontSetting& font,
                        const std::string& text) = 0;
  // A font dialog starting from font; false when cancelled.
  virtual bool AskFont(cFontSetting& font) = 0;
  // A file dialog for an existing file; filter in the form
  // "Wave files (*.wav)|*.wav|All files (*)|*". nullopt when cancelled.
  virtual std::optional<std::string> AskExistingFile(const std::string& filter,
                                                     const std::string& default_ext) = 0;
};

// What OK asks the main window to apply at once.
struct cOptionsApplied {
  bool FontsChanged = false;
};

class cOptionsWindowLogic {
 public:
  cOptionsWindowLogic(cSettingsFiles& settings, IOptionsView& view, platform::SoundPlayer& sound,
                      int password_iterations = kStartupPasswordIterations);

  // Fills every control (the first page shown).
  void Open();
  // The browser check box changed: the path box and its "..." follow it.
  void BrowserCheckChanged();
  // The "..." of a font (section: "MainWindowFont", "MsgPreviewFont",
  // "MsgCompFont").
  void ChooseFont(const std::string& section);
  // The "..." and "Test" of a sound (key: "NewMailSound", ...).
  void ChooseSound(const std::string& key);
  void TestSound(const std::string& key);
  // The browser's "...": offers all files (programs carry no extension).
  void ChooseBrowser();
  // OK: stores every control in order. The caller then applies the timers
  // and tray icon, and the fonts when FontsChanged.
  cOptionsApplied Save();

 private:
  cFontSetting* FontOf(const std::string& section);

  cSettingsFiles& settings_;
  IOptionsView& view_;
  platform::SoundPlayer& sound_;
  cFontSetting main_font_, preview_font_, comp_font_;
  bool font_changed_ = false;
  int password_iterations_;
};

}  // namespace rp
