// The catalogue of "DA3_Options.ini": every section, key and default that
// the program reads, in one place.
//
// There is no options object in memory: each reader reads its key when it
// acts, with the default below, so a missing key behaves as its default.
// Where two readers of one key use different defaults (the options window
// shows "SendMailAfterFetch" ticked and "ReplyPrefix" as "Re:" when missing),
// this catalogue holds the default of the reader that acts on the key; the
// options window keeps its own.
#pragma once

#include <string>

#include "platform/Desktop.h"
#include "platform/IniFile.h"

namespace rp {

struct BoolOption {
  const char* section;
  const char* key;
  bool def;
};
struct IntOption {
  const char* section;
  const char* key;
  int def;
};
struct TextOption {
  const char* section;
  const char* key;
  const char* def;
};

inline bool ReadOption(const platform::IniFile& f, const BoolOption& o) {
  return f.ReadBool(o.section, o.key, o.def);
}
inline int ReadOption(const platform::IniFile& f, const IntOption& o) {
  return f.ReadInteger(o.section, o.key, o.def);
}
inline std::string ReadOption(const platform::IniFile& f, const TextOption& o) {
  return f.ReadString(o.section, o.key, o.def);
}
inline void WriteOption(platform::IniFile& f, const BoolOption& o, bool v) {
  f.WriteBool(o.section, o.key, v);
}
inline void WriteOption(platform::IniFile& f, const IntOption& o, int v) {
  f.WriteInteger(o.section, o.key, v);
}
inline void WriteOption(platform::IniFile& f, const TextOption& o, const std::string& v) {
  f.WriteString(o.section, o.key, v);
}

namespace opt {

// Section "Options".
inline constexpr BoolOption TrashPrompt{"Options", "TrashPrompt", true};
inline constexpr BoolOption SendMailAfterFetch{"Options", "SendMailAfterFetch", false};
inline constexpr BoolOption CheckForMailOnStartup{"Options", "CheckForMailOnStartup", false};
inline constexpr BoolOption StartInTray{"Options", "StartInTray", false};
inline constexpr BoolOption MinToTray{"Options", "MinToTray", false};
inline constexpr BoolOption VerifyMail{"Options", "VerifyMail", false};
inline constexpr IntOption VerifyMailInterval{"Options", "VerifyMailInterval", 5};
inline constexpr BoolOption MarkMsgRead{"Options", "MarkMsgRead", true};
inline constexpr IntOption MarkMsgReadTimeout{"Options", "MarkMsgReadTimeout", 5};
inline constexpr BoolOption ShowFullFrom{"Options", "ShowFullFrom", false};
inline constexpr BoolOption DisableAutoComplete{"Options", "DisableAutoComplete", false};
inline constexpr BoolOption ShowOnlyPeopleInContactPane{"Options", "ShowOnlyPeopleInContactPane",
                                                        false};
inline constexpr BoolOption VerifyDefClient{"Options", "VerifyDefClient", true};
inline constexpr BoolOption HangUpAfterOp{"Options", "HangUpAfterOp", false};
inline constexpr BoolOption UseCustomBrowser{"Options", "Advanced_UseCostumBrowser", false};
inline constexpr TextOption CustomBrowser{"Options", "Advanced_Browser", ""};
inline constexpr BoolOption SuppressErrors{"Options", "Advanced_SuppressErrors", false};
inline constexpr BoolOption DoNotShowSysTrayIcon{"Options", "DoNotShowSysTrayIcon", false};
inline constexpr BoolOption EmptyTrashOnQuit{"Options", "EmptyTrashOnQuit", false};
inline constexpr BoolOption DoNotLoadRAS{"Options", "DoNotLoadRAS", false};
inline constexpr BoolOption PromptStartupPwd{"Options", "PromptStartupPwd", false};
// A fetch that filed new mail shows one desktop notification naming the
// newest message (not while working offline).
inline constexpr BoolOption NotifyNewMail{"Options", "NotifyNewMail", true};
// View > "Show HTML version": a message whose HTML alternative was saved as
// an attachment shows that HTML instead of its text.
inline constexpr BoolOption PreferHTML{"Options", "PreferHTML", false};
// Seconds the mail sessions wait for a server's greeting, for any one reply
// and for each part of a message before giving the server up; read through
// ServerTimeoutMs, which keeps it within 10 to 600.
inline constexpr IntOption ServerTimeout{"Options", "ServerTimeout", 60};
inline constexpr int kServerTimeoutMinSeconds = 10;
inline constexpr int kServerTimeoutMaxSeconds = 600;
// "StartupPwd" is stored in its own form: see unitEncryptSupport.h.

// Section "Message".
inline constexpr BoolOption QuoteReplies{"Message", "QuoteReplies", true};
inline constexpr BoolOption QuoteForwards{"Message", "QuoteForwards", true};
inline constexpr BoolOption InsertDefSig{"Message", "InsertDefSig", true};
inline constexpr BoolOption SigPositionBottom{"Message", "SigPositionBottom", false};
inline constexpr BoolOption InsertDateTime{"Message", "InsertDateTime", false};
inline constexpr TextOption DefSubject{"Message", "DefSubject", ""};
inline constexpr TextOption DefBCC{"Message", "DefBCC", ""};
inline constexpr TextOption MsgQuoteChar{"Message", "MsgQuoteChar", ">"};
inline constexpr TextOption QuoteChar{"Message", "QuoteChar", ">"};
// The composer underlines misspelt words as the user types.
inline constexpr BoolOption SpellCheck{"Message", "SpellCheck", true};
// The spelling dictionary the user last chose in a composer (empty: the
// desktop's language).
inline constexpr TextOption SpellLanguage{"Message", "SpellLanguage", ""};

// Section "Replying".
inline constexpr TextOption ReplyFormat{"Replying", "ReplyFormat", ""};
inline constexpr TextOption ReplyPrefix{"Replying", "ReplyPrefix", "RE:"};
inline constexpr TextOption ForwardPrefix{"Replying", "ForwardPrefix", "FW:"};

// Section "Sounds" (paths of wave files; empty plays nothing).
inline constexpr TextOption NewMailSound{"Sounds", "NewMailSound", ""};
inline constexpr TextOption MailErrorSound{"Sounds", "MailErrorSound", ""};
inline constexpr TextOption MailSentSound{"Sounds", "MailSentSound", ""};

// Section "Logging".
inline constexpr BoolOption LogPOP3{"Logging", "LogPOP3", false};
inline constexpr BoolOption LogSMTP{"Logging", "LogSMTP", false};
inline constexpr BoolOption LogErrors{"Logging", "LogErrors", false};

// Section "Locations".
inline constexpr TextOption LocationMail{"Locations", "Mail", ""};
inline constexpr TextOption LocationAttachments{"Locations", "Attachments", ""};
inline constexpr TextOption LocationSignatures{"Locations", "Signatures", ""};
inline constexpr TextOption LocationContacts{"Locations", "Contacts", ""};

// Other sections.
inline constexpr TextOption DefaultAccount{"Accounts", "DefaultAccount", ""};
inline constexpr TextOption DefaultSig{"Signatures", "DefaultSig", ""};
inline constexpr BoolOption WorkOffline{"Offline", "WorkOfflineValue", false};
inline constexpr BoolOption ClosedCorrectly{"Recovery", "ClosedCorrectly", true};
inline constexpr TextOption LastOpenMailbox{"Recovery", "LastOpenMailbox", ""};
inline constexpr BoolOption ShowToolbar{"MainWndVisibility", "Toolbar", true};
inline constexpr BoolOption ShowContactPane{"MainWndVisibility", "ContactPane", true};
inline constexpr BoolOption ShowMessageHeaders{"MainWndVisibility", "MessageHeaders", true};
inline constexpr BoolOption ShowStatusBar{"MainWndVisibility", "StatusBar", true};

// Font sections, each with the keys of cFontSetting.
inline constexpr const char* MainWindowFont = "MainWindowFont";
inline constexpr const char* MsgPreviewFont = "MsgPreviewFont";
inline constexpr const char* MsgCompFont = "MsgCompFont";

// Sections of window sizes and positions.
inline constexpr const char* Positions = "Positions";
inline constexpr const char* BoldedFolders = "BoldedFolders";

}  // namespace opt

// "ServerTimeout" in milliseconds, clamped to 10 to 600 seconds.
inline int ServerTimeoutMs(const platform::IniFile& f) {
  const int seconds = ReadOption(f, opt::ServerTimeout);
  return (seconds < opt::kServerTimeoutMinSeconds   ? opt::kServerTimeoutMinSeconds
          : seconds > opt::kServerTimeoutMaxSeconds ? opt::kServerTimeoutMaxSeconds
                                                    : seconds) *
         1000;
}

// A font as stored in one section: eight keys.
struct cFontSetting {
  std::string Name = "MS Sans Serif";
  int Size = 8;     // points
  int Color = 0;    // red in the low byte, then green, then blue
  int Charset = 1;  // the font's character-set number
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

void ReadFontSetting(cFontSetting& font, const platform::IniFile& file, const std::string& section);
void WriteFontSetting(const cFontSetting& font, platform::IniFile& file,
                      const std::string& section);

// Plays an event sound: when is_file, the wave file text names; otherwise the
// file named by key text of section "Sounds". Returns at once; an empty name
// plays nothing and reports nothing.
void PlayEventSound(platform::SoundPlayer& player, const platform::IniFile& options,
                    const std::string& text, bool is_file);

}  // namespace rp
