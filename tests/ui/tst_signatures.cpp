// The signature manager and editor windows: their controls, what enables
// them, and that their buttons reach the store.
// With RP_SHOW_WINDOW set to a folder, each window is also saved there as a
// PNG for a look at its layout.
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "compose/unitSignaturesSupport.h"
#include "shell/unitOptions.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TestEnv.h"
#include "ui/TfrmSignatures.h"

using namespace rp;
using namespace rp::ui;

namespace {

// Stops the whole run with qFatal when the named control is absent, so the tests can use the
// returned pointer without checking it.
template <class T>
T* Find(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  if (!c) qFatal("control %s not found", name);
  return c;
}

// Does nothing unless RP_SHOW_WINDOW is set and non-empty. Otherwise it shows the window and waits
// 200 ms so the layout is settled before the grab is saved as <name>.png.
void MaybeSave(QWidget* w, const char* name) {
  const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
  if (dir.isEmpty()) return;
  w->show();
  QTest::qWait(200);
  w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

}  // namespace

class TestSignatures : public QObject {
  Q_OBJECT

 private:
  // A fresh environment is built before each test, so signature files and options never carry over
  // from one test to the next.
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<cSettingsFiles> s_;
  // Records every message box shown (caption, text) and hands out the queued answers, so
  // confirmations run without a user.
  test::RecordingDialogs dialogs_;

 private slots:
  void initTestCase() { Q_INIT_RESOURCE(resources); }

  // Runs before each test. It stores "Work" before "home" and makes "Work" the default, so the
  // list order and default flag checked below do not simply follow insertion order.
  void init() {
    t_ = std::make_unique<test::TestEnv>();
    platform::CreateDirectories(t_->fs, "/home");
    s_ = OpenSettingsFiles(t_->fs, "/home/");
    s_->SignaturesFolder = "/home/sigs/";
    dialogs_.shown.clear();
    dialogs_.answers.clear();
    QVERIFY(AddSignature(*s_, t_->fs, "Work", {"Ann", "Work"}, 1).empty());
    QVERIFY(AddSignature(*s_, t_->fs, "home", {"Ann"}, 2).empty());
    SetDefaultSignature(*s_, "Work");
  }

  // "home" is listed before "Work" although it was added second. A plain byte comparison would put
  // 'W' before 'h', so the list ignores case. The bool under Qt::UserRole marks the default
  // signature.
  void managerListsSortedAndEnablesByTheSelection() {
    TfrmSignatures w(*s_, dialogs_, t_->env);
    MaybeSave(&w, "TfrmSignatures");
    QCOMPARE(w.windowTitle(), QString("Manage signatures"));
    auto* list = Find<QListWidget>(&w, "lstSignatures");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QString("home"));
    QCOMPARE(list->item(1)->text(), QString("Work"));
    QCOMPARE(list->item(1)->data(Qt::UserRole).toBool(), true);
    QCOMPARE(list->item(0)->data(Qt::UserRole).toBool(), false);
    QVERIFY(!Find<QPushButton>(&w, "btnProperties")->isEnabled());
    QVERIFY(!Find<QPushButton>(&w, "btnDelete")->isEnabled());
    QVERIFY(!w.popupMenu()->actions().at(0)->isEnabled());
    QVERIFY(Find<QPushButton>(&w, "btnClose")->isDefault());
    list->setCurrentRow(0);
    QVERIFY(Find<QPushButton>(&w, "btnProperties")->isEnabled());
    QVERIFY(w.popupMenu()->actions().at(0)->isEnabled());
    w.popupMenu()->actions().at(0)->trigger();  // set as the default
    QCOMPARE(ReadOption(*s_->OptionsFile, opt::DefaultSig), std::string("home"));
    QCOMPARE(list->item(0)->data(Qt::UserRole).toBool(), true);
  }

  // editorOverride stands in for the editor dialog. It accepts only in new mode, storing "Club"
  // with one line.
  void addThroughTheEditorAndDeleteAfterAsking() {
    TfrmSignatures w(*s_, dialogs_, t_->env);
    w.editorOverride = [](bool new_mode, const std::string&, const std::vector<std::string>&,
                          const TSignatureAccept& accept) {
      return new_mode && accept("Club", {"See you"});
    };
    Find<QPushButton>(&w, "btnAdd")->click();
    auto* list = Find<QListWidget>(&w, "lstSignatures");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->currentItem()->text(), QString("Club"));
    QCOMPARE(SignatureLines(*s_, t_->fs, "Club"), std::vector<std::string>{"See you"});
    // Delete asks first. The queued kYes answers that question. The store keeps insertion order
    // ("Work", "home"), unlike the sorted list.
    dialogs_.answers = {MsgResult::kYes};
    Find<QPushButton>(&w, "btnDelete")->click();
    QCOMPARE(dialogs_.shown.at(0).caption, std::string("Confirmation"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(SignatureNames(*s_), (std::vector<std::string>{"Work", "home"}));
  }

  // Opened in new mode with no name or lines. The accept callback refuses everything except the
  // name "Fine" with the lines "a" and "b".
  void editorEnablesOkAndStaysOpenWhenRefused() {
    int calls = 0;
    TfrmSignature e(true, "", {}, [&](const std::string& name, const std::vector<std::string>& l) {
      ++calls;
      return name == "Fine" && l == std::vector<std::string>{"a", "b"};
    });
    MaybeSave(&e, "TfrmSignature");
    QCOMPARE(e.windowTitle(), QString("Edit signature"));
    auto* desc = Find<QLineEdit>(&e, "edtDescription");
    auto* mem = Find<QPlainTextEdit>(&e, "memSignature");
    auto* ok = Find<QPushButton>(&e, "btnOK");
    QVERIFY(!ok->isEnabled());
    desc->setText("Taken");
    // OK needs both a description and some text: a name alone leaves it disabled.
    QVERIFY(!ok->isEnabled());
    mem->setPlainText("a\nb");
    QVERIFY(ok->isEnabled());
    e.show();
    // "Taken" is refused, so the dialog stays open and keeps the typed text for another try.
    ok->click();
    QCOMPARE(calls, 1);
    QVERIFY(e.isVisible());
    QCOMPARE(mem->toPlainText(), QString("a\nb"));
    desc->setText("Fine");
    ok->click();
    QCOMPARE(calls, 2);
    QCOMPARE(e.result(), int(QDialog::Accepted));
  }
};

QTEST_MAIN(TestSignatures)
#include "tst_signatures.moc"
