// The rule managers, the rule dialogs, the mailbox picker and the rule test
// window, bound to a real main window's rule lists and folder tree.
// With RP_SHOW_WINDOW set to a folder, each window is also saved there as a
// PNG for a look at its layout.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <functional>

#include "mainwindow/unitMain.h"
#include "mainwindow/unitRuleTestSource.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "shell/unitUtils.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempDir.h"
#include "ui/QtPlatform.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmRuleDialog.h"
#include "ui/TfrmSelectFolder.h"
#include "ui/TfrmTRulesWindow.h"

using namespace rp;

namespace {

// Stops the whole test program with qFatal instead of returning null, so a renamed or missing
// control shows up as a named fatal message rather than a null pointer dereference later.
template <class T>
T* Find(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  if (!c) qFatal("control %s not found", name);
  return c;
}

// Waiting 150 ms after show lets the window lay out and paint before it is grabbed.
void Snap(QWidget* w, const char* name) {
  const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
  if (dir.isEmpty()) return;
  w->show();
  QTest::qWait(150);
  w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// ResetMessage fills every field first; then the subject, which the rules match on, the From
// address, which the author field picks up, and the account Work are set on top.
cDA3Message Msg(const std::string& subject) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = subject;
  m.From = "Ann Example <ann@example.org>";
  m.SendTo = "bob@example.org";
  m.Account = "Work";
  m.Date = 46000.5;
  m.Body = {"Body of " + subject};
  return m;
}

}  // namespace

// Qt Test runs init before and cleanup after every slot, so each test gets its own temporary home,
// settings files, mail folders and main window.
class TestRules : public QObject {
  Q_OBJECT

  std::unique_ptr<test::TempDir> home_;
  // Handed by reference to the main window in init, so it must outlive w_; cleanup resets the
  // window first.
  std::unique_ptr<cSettingsFiles> settings_;
  // Records what the application would show through its dialogs; tests compare shown against empty
  // to prove nothing was reported.
  test::RecordingDialogs dialogs_;
  platform::Env env_ = ui::QtEnv();
  // The real main window; its logic owns the rule lists, the options and the folder tree the rule
  // windows are bound to.
  std::unique_ptr<ui::TfrmMain> w_;
  // Both helpers are owned by the test because parts() hands out raw pointers to them, which the
  // rule windows keep while they are open.
  std::unique_ptr<cTreeRuleFolders> folders_;
  std::unique_ptr<cMainRuleTestSource> tests_;
  // What each modal window does when it opens, in order of opening.
  std::deque<std::function<int(QDialog&)>> script_;

  // Ends with a slash, so mailbox paths are built by plain concatenation, as in mail() +
  // "Junk.rvm".
  std::string mail() const { return home_->path() + "/mail/"; }
  cMainWindowLogic& logic() { return w_->logic(); }

  // Each call replaces the folder adapter and the test source made by an earlier call, and passes
  // the main window's own rule lists, tree and options file, so anything a rule window changes
  // lands directly in the main window's logic.
  ui::cRulesWindowParts parts() {
    folders_ = std::make_unique<cTreeRuleFolders>(logic().Tree());
    tests_ = std::make_unique<cMainRuleTestSource>(logic(), platform::DefaultFileSystem());
    ui::cRulesWindowParts p;
    p.incoming = logic().IncomingRules();
    p.outgoing = logic().OutgoingRules();
    p.folders = folders_.get();
    p.tree = &logic().Tree();
    p.options = settings_->OptionsFile.get();
    p.tests = tests_.get();
    p.dialogs = &dialogs_;
    return p;
  }
  // The manager's modal windows run the script instead of exec().
  template <class W>
  void scripted(W& m) {
    m.runModal = [this](QDialog& d) {
      // A modal window that opens with no step left is a failure, named after the window's
      // objectName.
      if (script_.empty()) qFatal("no script for %s", qPrintable(d.objectName()));
      // Steps are taken from the front, so they must be pushed in the order the windows will open;
      // the step's return value becomes the window's result, just as exec() would return it.
      auto step = script_.front();
      script_.pop_front();
      return step(d);
    };
  }
  // A trailing slash names a folder, as in "Jobs.FLD/"; without one the path names a mailbox file.
  cMailNode* node(const std::string& rel) { return logic().Tree().FindNodeByPath(mail() + rel); }
  // The texts of lstRules from top to bottom, as the open rule window shows them.
  QStringList rows(QWidget* m) {
    QStringList out;
    auto* l = Find<QListWidget>(m, "lstRules");
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
  }
  // Appends one "subject contains" rule with the ignore action per criterion, in the given order,
  // straight to the logic's list, so a rule window opened afterwards shows them; the row text
  // reads "If the SUBJECT contains a then Ignore message" for "a".
  void addIncoming(const std::vector<std::string>& criteria) {
    for (const std::string& c : criteria) {
      cIncomingRule r;
      r.Criteria = c;
      r.CriteriaType = kCmpContains;
      r.ActionType = kInActionIgnore;
      logic().IncomingRules()->AddIncomingRule(r);
    }
  }

 private slots:
  void init() {
    home_ = std::make_unique<test::TempDir>();
    auto& fs = platform::DefaultFileSystem();
    // The settings files live in the temporary home, and the mail and attachments folders are
    // moved inside it too, so no test touches real user files.
    settings_ = OpenSettingsFiles(fs, home_->path() + "/");
    settings_->MailFolder = mail();
    settings_->AttachmentsFolder = home_->path() + "/att/";
    // The disk layout is made before the main window opens so its folder tree sees it: a mailbox
    // named Work under both Jobs.FLD and Private.FLD, which the picker test tells apart, and
    // Junk.rvm at the top.
    platform::CreateDirectories(fs, mail() + "Jobs.FLD");
    platform::CreateDirectories(fs, mail() + "Private.FLD");
    {
      // This tree exists only to create the mailbox files and is gone before the main window
      // builds its own.
      cMailTree disk(fs, mail(), platform::WorkFolder(home_->path() + "/"));
      for (const char* box : {"Jobs.FLD/Work.rvm", "Private.FLD/Work.rvm", "Junk.rvm"})
        disk.CreateMailboxFile(mail() + box);
    }
    w_ = std::make_unique<ui::TfrmMain>(*settings_, env_, &dialogs_);
    // Whatever the window's construction reported is dropped, so each test checks only its own
    // dialogs and script.
    dialogs_.shown.clear();
    script_.clear();
  }
  // Tears down in a fixed order: the main window first, then the rule helpers, the settings, and
  // the temporary home folder last.
  void cleanup() {
    w_.reset();
    tests_.reset();
    folders_.reset();
    settings_.reset();
    home_.reset();
  }

  // The main window's commands open the managers on its own lists.
  void commandsOpenBothManagers() {
    addIncoming({"sale"});
    // Each case names a command with the objectName and caption its window must have, and the
    // single row it must list; an empty row means an empty list.
    struct Case {
      TMainCmd cmd;
      const char* name;
      const char* caption;
      const char* row;
    } cases[] = {
        {TMainCmd::kIncomingRules, "TfrmIncomingRules", "Incoming rules management",
         "If the SUBJECT contains sale then Ignore message"},
        {TMainCmd::kOutgoingRules, "TfrmOutgoingRules", "Outgoing rules management window", ""},
    };
    for (const Case& c : cases) {
      QVERIFY(w_->actionFor(c.cmd)->isEnabled());
      QString seen_name, seen_caption;
      QStringList seen_rows;
      bool up_enabled = true;
      // runCommand shows the rule window modally and waits, so the inspection is queued on a
      // zero-delay timer to run inside that modal loop; if no modal dialog is active then, the
      // captured values keep their defaults and the comparisons below fail.
      QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        seen_name = d->objectName();
        seen_caption = d->windowTitle();
        seen_rows = rows(d);
        // With one rule the Up button is expected enabled, with an empty list disabled; up_enabled
        // starts true so only the window can make it false.
        up_enabled = Find<QPushButton>(d, "btnUp")->isEnabled();
        // The size set here is stored on close under RulesWindow Width and Height, and both
        // managers are checked against the same two keys.
        d->resize(500, 350);
        Find<QPushButton>(d, "btnClose")->click();
      });
      // The command returns true once its window has run, closed here through btnClose.
      QVERIFY(w_->runCommand(c.cmd));
      QCOMPARE(seen_name, QString(c.name));
      QCOMPARE(seen_caption, QString(c.caption));
      QCOMPARE(seen_rows, *c.row ? QStringList{c.row} : QStringList{});
      QCOMPARE(up_enabled, *c.row != 0);
      QCOMPARE(settings_->OptionsFile->ReadInteger("RulesWindow", "Width", 0), 500);
      QCOMPARE(settings_->OptionsFile->ReadInteger("RulesWindow", "Height", 0), 350);
    }
  }

  // "&New" through the dialog and the picker: the second of two mailboxes
  // named Work is stored, and the main window's list has the rule at once.
  void newRuleThroughTheDialogAndThePicker() {
    // The manager is built on the main window's own lists through parts(), and its modal windows
    // will run the script pushed below.
    ui::TfrmIncomingRules m(parts(), w_.get());
    scripted(m);
    QCOMPARE(Find<QLabel>(&m, "lblTitle")->text(), QString("Incoming message rules window"));
    // With an empty list, Properties, Delete and Down are all disabled.
    QVERIFY(!Find<QPushButton>(&m, "btnProperties")->isEnabled());
    QVERIFY(!Find<QPushButton>(&m, "btnDelete")->isEnabled());
    QVERIFY(!Find<QPushButton>(&m, "btnDown")->isEnabled());
    Snap(&m, "rules-incoming-empty");
    // First step, the new rule dialog: its defaults are checked, then the account field, the
    // criteria Work, a destination from the picker and the keep-on-server action are set, and the
    // dialog is accepted.
    script_.push_back([&](QDialog& d) {
      Snap(&d, "rules-incoming-rule-new");
      // The checks sit in a lambda returning void because a failing QCOMPARE returns from the
      // function it is in; here that ends only the inner lambda, and the step still returns its
      // int.
      [&] {
        QCOMPARE(d.objectName(), QString("TfrmIncomingRule"));
        QCOMPARE(d.windowTitle(), QString("Incoming rule properties"));
        QCOMPARE(Find<QComboBox>(&d, "cbCriteriaField")->currentText(), QString("Subject"));
        QCOMPARE(Find<QComboBox>(&d, "cbCriteriaType")->currentText(), QString("Contains"));
        QCOMPARE(Find<QLineEdit>(&d, "edtDestination")->text(), QString("Inbox"));
        QVERIFY(Find<QRadioButton>(&d, "rbAction1")->isChecked());
        for (const char* rb : {"rbAction0", "rbAction2", "rbAction3", "rbAction4"})
          QVERIFY(Find<QRadioButton>(&d, rb));
        QVERIFY(Find<QLineEdit>(&d, "edtSoundFile")->isReadOnly());
      }();
      auto* field = Find<QComboBox>(&d, "cbCriteriaField");
      // Setting the index by code does not emit activated, so the signal is emitted by hand for
      // the dialog to react as if the user had picked the field.
      field->setCurrentIndex(kFieldAccount);
      emit field->activated(kFieldAccount);
      QTest::keyClicks(Find<QLineEdit>(&d, "edtCriteria"), "Work");
      // The picker opens as the next modal window while this step is still running, so the second
      // step below runs nested inside this one.
      Find<QPushButton>(&d, "btnDestination")->click();
      // rbAction2 is the action stored as kInActionKeepOnServer and shown as "Download but do not
      // delete from server".
      QTest::mouseClick(Find<QRadioButton>(&d, "rbAction2"), Qt::LeftButton);
      return static_cast<int>(QDialog::Accepted);
    });
    // Second step, the mailbox picker: it accepts only if the picker opened on the Inbox, OK is
    // disabled with a folder selected and enabled with a mailbox; any other case rejects, leaving
    // the destination Inbox and failing the comparisons below.
    script_.push_back([&](QDialog& d) {
      auto& picker = static_cast<ui::TfrmSelectFolder&>(d);
      auto* ok = Find<QPushButton>(&d, "btnOK");
      if (picker.logic().Selected() != logic().InboxNode()) return int{QDialog::Rejected};
      picker.selectNode(node("Jobs.FLD/"));
      const bool folder_ok = ok->isEnabled();
      // Of the two mailboxes named Work, the one under Private.FLD is picked by its full path.
      picker.selectNode(node("Private.FLD/Work.rvm"));
      const bool mailbox_ok = ok->isEnabled();
      Snap(&d, "rules-picker");
      if (folder_ok || !mailbox_ok) return static_cast<int>(QDialog::Rejected);
      return static_cast<int>(QDialog::Accepted);
    });
    Find<QPushButton>(&m, "btnNew")->click();
    // An empty script shows both the dialog and the picker opened, one after the other.
    QVERIFY(script_.empty());
    QCOMPARE(rows(&m), QStringList{"If the ACCOUNT ON WHICH IT WAS RECEIVED contains Work then "
                                   "Download but do not delete from server"});
    QVERIFY(Find<QPushButton>(&m, "btnProperties")->isEnabled());
    // at(0) throws if no rule was added, rather than reading past an empty list.
    const cIncomingRule& r = logic().IncomingRules()->Rules().at(0);
    QCOMPARE(r.DownloadDestination, mail() + "Private.FLD/Work.rvm");
    QCOMPARE(r.ActionType, int{kInActionKeepOnServer});
    // In force for the next message the session files.
    cDA3Message msg = Msg("anything");
    // The rule matches on the account, and Msg always sets the account Work, so the subject
    // "anything" plays no part in the match.
    QCOMPARE(logic().IncomingRules()->ApplyIncomingRules(msg).DownloadDestination,
             mail() + "Private.FLD/Work.rvm");
    // Reading the rules file from disk shows the new rule was also saved, under the section "Rule
    // #1".
    platform::IniFile again(platform::DefaultFileSystem(),
                            home_->path() + "/DA3_IncomingRules.ini");
    QCOMPARE(again.ReadString("Rule #1", "DownloadDestination", ""),
             mail() + "Private.FLD/Work.rvm");
  }

  // Starting from rules a, b, c, d with row 0 current, Up on the first row and Down on the last do
  // nothing, and a middle Up swaps two rules.
  void upDownDeleteAndDoubleClick() {
    addIncoming({"a", "b", "c", "d"});
    ui::TfrmIncomingRules m(parts(), w_.get());
    scripted(m);
    auto* list = Find<QListWidget>(&m, "lstRules");
    QCOMPARE(list->currentRow(), 0);
    Find<QPushButton>(&m, "btnUp")->click();  // the first row: nothing
    QCOMPARE(rows(&m).first(), QString("If the SUBJECT contains a then Ignore message"));
    list->setCurrentRow(3);
    Find<QPushButton>(&m, "btnDown")->click();  // the last row: nothing
    // From row 3 Up swaps d with c, giving a, b, d, c, and the current row follows d to index 2.
    Find<QPushButton>(&m, "btnUp")->click();
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(logic().IncomingRules()->Rules()[2].Criteria, std::string("d"));
    list->setCurrentRow(1);
    // Deleting b from a, b, d, c moves the last rule c into index 1, so the list reads a, c, d
    // rather than a, d, c.
    Find<QPushButton>(&m, "btnDelete")->click();
    // The last rule fills the gap.
    QCOMPARE(rows(&m), (QStringList{"If the SUBJECT contains a then Ignore message",
                                    "If the SUBJECT contains c then Ignore message",
                                    "If the SUBJECT contains d then Ignore message"}));
    // The current row stays on the filled index.
    QCOMPARE(list->currentRow(), 1);
    Snap(&m, "rules-incoming");

    // A double click opens the rule; Cancel changes nothing.
    script_.push_back([&](QDialog& d) {
      QTest::keyClicks(Find<QLineEdit>(&d, "edtCriteria"), "zzz");
      return static_cast<int>(QDialog::Rejected);
    });
    // The signal is emitted directly, as a real double click on row 1 would emit it.
    emit list->itemDoubleClicked(list->item(1));
    QVERIFY(script_.empty());
    // Rule 1 still has the criteria c, so the text typed before Cancel was thrown away.
    QCOMPARE(logic().IncomingRules()->Rules()[1].Criteria, std::string("c"));
    list->clearSelection();
    // With no row selected, Up and Delete are both disabled.
    QVERIFY(!Find<QPushButton>(&m, "btnUp")->isEnabled());
    QVERIFY(!Find<QPushButton>(&m, "btnDelete")->isEnabled());
  }

  // The outgoing dialog: suggestions do not apply to an existing rule, the
  // sound "..." chooses "Play a sound".
  void outgoingSoundChoosesPlayASound() {
    // An existing copy rule whose destination Gone.rvm was never created in init, so the dialog
    // marks that destination as an invalid file.
    cOutgoingRule r;
    r.Criteria = "client";
    r.CriteriaType = kCmpContains;
    r.CriteriaField = kFieldRecipient;
    r.ActionType = kOutActionCopy;
    r.MoveDestination = mail() + "Gone.rvm";
    logic().OutgoingRules()->AddOutgoingRule(r);
    ui::TfrmOutgoingRules m(parts(), w_.get());
    scripted(m);
    // Stands in for the file chooser: it returns the sound path only when the filter starts with
    // the wave files entry, and an empty name for any other filter.
    m.askOpenFile = [](const QString&, const QString& filter) {
      return filter.startsWith("Wave files (*.wav)") ? QString("/usr/share/sounds/ding.wav")
                                                     : QString();
    };
    script_.push_back([&](QDialog& d) {
      Snap(&d, "rules-outgoing-rule");
      [&] {
        QCOMPARE(d.windowTitle(), QString("Outgoing rule properties"));
        QCOMPARE(Find<QLineEdit>(&d, "edtCriteria")->text(), QString("client"));
        QCOMPARE(Find<QComboBox>(&d, "cbCriteriaField")->currentText(), QString("Recipient"));
        QCOMPARE(Find<QLineEdit>(&d, "edtDestination")->text(),
                 QString("Gone.rvm <-- invalid file!"));
        QVERIFY(Find<QRadioButton>(&d, "rbAction1")->isChecked());
        QCOMPARE(Find<QRadioButton>(&d, "rbAction1")->text(), QString("Copy it to..."));
        QCOMPARE(Find<QRadioButton>(&d, "rbAction0")->text(), QString("Move it to..."));
      }();
      // The sound "..." button, besides filling in the path, switches the action to rbAction3,
      // play a sound.
      Find<QPushButton>(&d, "btnSoundFile")->click();
      [&] {
        QVERIFY(Find<QRadioButton>(&d, "rbAction3")->isChecked());
        QCOMPARE(Find<QLineEdit>(&d, "edtSoundFile")->text(),
                 QString("/usr/share/sounds/ding.wav"));
      }();
      return static_cast<int>(QDialog::Accepted);
    });
    // Properties opens the current row, row 0, the only rule in the list.
    Find<QPushButton>(&m, "btnProperties")->click();
    QVERIFY(script_.empty());
    // The row shows only the file name of the chosen sound.
    QCOMPARE(rows(&m), QStringList{"If the RECIPIENT contains client then Play a sound: ding.wav"});
    // The stored destination stays Gone.rvm even though the action is no longer copy.
    QCOMPARE(logic().OutgoingRules()->Rules()[0].MoveDestination, mail() + "Gone.rvm");
    Snap(&m, "rules-outgoing");
  }

  // A rule made on the selected message starts with its author once the
  // author field is picked, and is appended on OK.
  void createRuleOnTheSelectedMessage() {
    // With no message selected the call returns false, and no timer is queued here to answer a
    // dialog.
    QVERIFY(!ui::ShowCreateRuleDialog(logic(), TRuleKind::kIncoming, w_.get()));  // none selected
    logic().DataModule()->StoreMessage(mail() + "Inbox.rvm", Msg("Your invoice"), "DA3Message_1");
    auto* tree = Find<QTreeWidget>(w_.get(), "lstFolders");
    // Moving to the top item first makes the switch to Inbox a real change of the current item, so
    // the window loads the Inbox list whatever was current before.
    tree->setCurrentItem(tree->topLevelItem(0));
    tree->setCurrentItem(tree->findItems("Inbox", Qt::MatchExactly | Qt::MatchRecursive).first());
    auto* msgs = w_->findChild<QAbstractItemView*>("lstMsgs");
    msgs->setCurrentIndex(msgs->model()->index(0, 0));
    QString first_criteria, caption;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      caption = d->windowTitle();
      // Read before the field changes: the criteria start with the selected message's subject.
      first_criteria = Find<QLineEdit>(d, "edtCriteria")->text();
      auto* field = Find<QComboBox>(d, "cbCriteriaField");
      // Picking the author field replaces the criteria with the message's From, which becomes the
      // rule's criteria on OK.
      field->setCurrentIndex(kFieldAuthor);
      emit field->activated(kFieldAuthor);
      Find<QPushButton>(d, "btnOK")->click();
    });
    // The rule kind passed in chooses the outgoing dialog and the outgoing list that gets the new
    // rule.
    QVERIFY(ui::ShowCreateRuleDialog(logic(), TRuleKind::kOutgoing, w_.get()));
    QCOMPARE(caption, QString("Outgoing rule properties"));
    QCOMPARE(first_criteria, QString("Your invoice"));
    // OK appends exactly one rule to the outgoing list.
    QCOMPARE(logic().OutgoingRules()->Rules().size(), size_t{1});
    QCOMPARE(logic().OutgoingRules()->Rules()[0].Criteria,
             std::string("Ann Example <ann@example.org>"));
  }

  // "&Test..." on the selected message, and on a file when none is.
  void testShowsTheResultAndSelectsTheRule() {
    // Two rules in order: "nothing" never matches the subject "Your invoice", "invoice" does.
    addIncoming({"nothing", "invoice"});
    logic().DataModule()->StoreMessage(mail() + "Inbox.rvm", Msg("Your invoice"), "DA3Message_1");
    auto* tree = Find<QTreeWidget>(w_.get(), "lstFolders");
    tree->setCurrentItem(tree->topLevelItem(0));
    tree->setCurrentItem(tree->findItems("Inbox", Qt::MatchExactly | Qt::MatchRecursive).first());
    auto* msgs = w_->findChild<QAbstractItemView*>("lstMsgs");
    msgs->setCurrentIndex(msgs->model()->index(0, 0));
    // With a message selected, Test runs on it instead of asking for a file.
    QCOMPARE(logic().SelectedKey(), std::string("DA3Message_1"));

    ui::TfrmIncomingRules m(parts(), w_.get());
    scripted(m);
    QString shown;
    script_.push_back([&](QDialog& d) {
      // The cast holds because the rule test window is the next modal window Test opens.
      shown = static_cast<ui::TfrmRuleTest&>(d).text();
      Snap(&d, "rules-test-result");
      return static_cast<int>(QDialog::Accepted);
    });
    Find<QPushButton>(&m, "btnTest")->click();
    // One line per rule, then the first match: "invoice" starts at offset 5 in "Your invoice",
    // after the four letters and the space at offsets 0 to 4.
    QCOMPARE(shown, QString("1\tno match\tIf the SUBJECT contains nothing then Ignore message\n"
                            "2\tmatch\tIf the SUBJECT contains invoice then Ignore message\n"
                            "rule: 2\n"
                            "text: If the SUBJECT contains invoice then Ignore message\n"
                            "why: SUBJECT \"Your invoice\" contains \"invoice\" at offset 5\n"
                            "action: 3\n"));
    // The manager selects the matching rule's row; rule 2 is row 1.
    QCOMPARE(Find<QListWidget>(&m, "lstRules")->currentRow(), 1);

    // Clearing the message selection leaves no selected key, so Test asks for a file instead.
    msgs->clearSelection();
    QVERIFY(logic().SelectedKey().empty());
    const std::string file = home_->path() + "/nothing.eml";
    // A minimal message whose subject hello matches neither rule.
    platform::AtomicWriteFile(platform::DefaultFileSystem(), file,
                              "From: x@example.org\r\nSubject: hello\r\n\r\nhi\r\n");
    // The file chooser is replaced by one that returns that file whatever caption and filter it is
    // given.
    m.askOpenFile = [&](const QString&, const QString&) { return QString::fromStdString(file); };
    script_.push_back([&](QDialog& d) {
      shown = static_cast<ui::TfrmRuleTest&>(d).text();
      return static_cast<int>(QDialog::Accepted);
    });
    Find<QPushButton>(&m, "btnTest")->click();
    // With no rule matching, the result falls back to the Inbox destination.
    QVERIFY(shown.endsWith("rule: none\nwhy: no rule matched\naction: 1\ndestination: Inbox\n"));
    // Nothing was reported through the recording dialogs during either test run.
    QVERIFY(dialogs_.shown.empty());
  }
};

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
