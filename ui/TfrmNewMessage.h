// The composer window: recipients, subject, the plain-text body, the
// attached files and the account to send with. The logic decides; this
// binds the widgets to it.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>

#include "compose/unitBodyFeed.h"
#include "compose/unitNewMessage.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace rp::ui {

class AddressFieldCompleter;
class Speller;
class SpellHighlighter;

class TfrmNewMessage : public QMainWindow, public INewMessageView {
  Q_OBJECT
 public:
  // settings, host and env's services must outlive the window; dialogs:
  // where message boxes go (nullptr: the program's Qt message boxes).
  TfrmNewMessage(cSettingsFiles& settings, IComposerHost& host, const platform::Env& env,
                 IDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TfrmNewMessage() override;
  // Makes what the run's first composer would otherwise make while it
  // opens (the button bar's icons, read and drawn once for the run); for
  // the main window to call when it has nothing else to do.
  static void PrepareFirstWindow();

  cNewMessageLogic& logic() { return *logic_; }
  // A menu or toolbar command by its object name (mnuFile_SendNow, ...).
  QAction* action(const QString& name) const;

  // The caption changed; the window closed (after the logic agreed).
  std::function<void(const QString&)> OnCaptionChanged;
  std::function<void()> OnClosed;
  // "&About" opens the program's about window (enable mnuHelp_About after
  // setting it).
  std::function<void()> ShowAbout;
  // "&Address book" opens the address book window (enable
  // mnuTools_AddressBook after setting it).
  std::function<void()> ShowAddressBook;

  // INewMessageView.
  std::string To() const override;
  std::string CC() const override;
  std::string BCC() const override;
  std::string Subject() const override;
  std::vector<std::string> BodyLines() const override;
  void SetTo(const std::string& text) override;
  void SetCC(const std::string& text) override;
  void SetBCC(const std::string& text) override;
  void SetSubject(const std::string& text) override;
  void SetBodyLines(const std::vector<std::string>& lines) override;
  void SetBodyText(std::string text) override;
  void SetQuotedBody(std::string before, cQuotation quote, std::string after) override;
  void InsertBodyLinesAtTop(const std::vector<std::string>& lines) override;
  void InsertBodyTextAtCaret(const std::string& text) override;
  void SetCaretToStart() override;
  void SetAccountLabel(const std::string& account) override;
  void AddAttachmentEntry(const std::string& path) override;
  void RemoveAttachmentEntry(int index) override;
  void SetAttachmentListVisible(bool visible) override;
  void SetCaption(const std::string& caption) override;
  void SetBarVisible(TComposerBar bar, bool visible) override;
  void FocusField(int field) override;
  std::string ClipboardText() const override;
  void CloseWindow() override;
  void StartAddressCompletion() override;
  void SetSpellChecking(bool on) override;
  void SetStatusText(const std::string& text) override;

  // Completion of To, CC and BCC (its list is loading or ready once the
  // logic started it).
  AddressFieldCompleter* addressCompleter() const { return completer_; }
  // The address picker for field, as a click on its label opens it.
  void pickAddresses(QLineEdit* field);

  // The account menu and the signature drop-down as they would open now
  // (rebuilt each time).
  QMenu* accountMenu();
  QMenu* signatureMenu() const { return signatureMenu_; }
  // Attaches files as a drop of them would.
  void dropFiles(const QStringList& paths);
  // Spell checking: the dictionary in use (empty: none), and the
  // underliner of the body.
  QString spellLanguage() const;
  void setSpellLanguage(const QString& tag);
  SpellHighlighter* spellHighlighter() const { return spell_; }
  // The body's context menu as a right click at pos (viewport
  // coordinates) would open it.
  QMenu* bodyMenu(const QPoint& pos);
  // A long body is still arriving in the editor (its first lines show).
  bool bodyLoading() const;
  // Puts the rest of the body into the editor now.
  void finishBodyLoad();
  // Keeps data until the whole body is in the editor: what the body was
  // made from, freed once it is no longer in the way of the first drawing.
  void keepUntilBodyLoaded(std::shared_ptr<const void> data);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildWidgets();
  void buildMenus();
  void buildToolbar();
  void buildStatusBar();
  void showCaret();
  void showSpellState();
  // The dictionary this window starts with, and setting it now if that is
  // still to be done.
  QString chosenSpellLanguage() const;
  void resolveSpellLanguage();
  void startBody(cBodyFeed feed);
  size_t firstSliceLines() const;
  void appendBodySlice(size_t max_lines);
  QAction* addCommand(QMenu* menu, const char* name, const char* text, const QKeySequence& keys,
                      std::function<void()> run);
  void rebuildSignatureMenu();
  void attachFiles();
  void insertTextFile();
  void openAttachment();
  void removeAttachments();
  void showAccountMenu();
  void setUpSpelling();
  void manageSignatures();

  cSettingsFiles& settings_;
  IDialogs* dialogs_ = nullptr;
  std::unique_ptr<IDialogs> own_dialogs_;
  std::unique_ptr<cNewMessageLogic> logic_;
  std::map<QString, QAction*> actions_;
  std::map<TComposerBar, QAction*> barActions_;
  std::map<TComposerBar, QWidget*> bars_;
  std::map<QObject*, QLineEdit*> pickLabels_;  // "T&o", "&CC", "&BCC" and their fields
  AddressFieldCompleter* completer_ = nullptr;

  QToolBar* tbCompose_ = nullptr;
  QLineEdit* edtTo_ = nullptr;
  QLineEdit* edtCC_ = nullptr;
  QLineEdit* edtBCC_ = nullptr;
  QLineEdit* edtSubject_ = nullptr;
  QLabel* lblAccount_ = nullptr;
  QPlainTextEdit* memBody_ = nullptr;
  QListWidget* lstAttachedFiles_ = nullptr;
  QTimer* bodyLoader_ = nullptr;
  // The lines of the body still to go into the editor.
  cBodyFeed bodyFeed_;
  // A long body's first lines wait for the editor to have its height.
  bool firstSlicePending_ = false;
  std::shared_ptr<const void> keptUntilLoaded_;
  bool appendingBody_ = false;
  QLabel* lblStatus_ = nullptr;
  QLabel* lblCaret_ = nullptr;
  QLabel* lblSpelling_ = nullptr;
  QMenu* popAttachments_ = nullptr;
  QMenu* signatureMenu_ = nullptr;
  QMenu* accountMenu_ = nullptr;
  QMenu* spellMenu_ = nullptr;
  std::unique_ptr<Speller> speller_;
  bool spellLanguagePending_ = false;
  SpellHighlighter* spell_ = nullptr;
  const platform::Env env_;
};

}  // namespace rp::ui
