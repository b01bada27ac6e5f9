// The server preview window against the fake POP3 server: its controls, the
// button rules through a listing, the rows and the warning when nothing is
// ticked. With RP_SHOW_WINDOW set to a folder, the window listing a few
// dozen messages is saved there as a PNG.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "tests/transport/test_getmail_fakes.h"
#include "ui/TfrmPreviewMail.h"

using namespace rp;

namespace {

template <class Dialog>
void OnModal(std::function<void(Dialog*)> fn) {
  QTimer::singleShot(20, [fn] {
    if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
      fn(d);
    else
      OnModal<Dialog>(fn);
  });
}

bool Enabled(QWidget* w, const char* name) {
  auto* b = w->findChild<QPushButton*>(name);
  return b && b->isEnabled();
}

}  // namespace

class TestPreviewMail : public QObject {
  Q_OBJECT
 private slots:
  void controlsAndButtonRulesThroughAListing() {
    test::SessionWorld w;
    for (int i = 1; i <= 36; ++i)
      w.pop.Add("u" + std::to_string(i), test::Mail("Message " + std::to_string(i)));
    ui::TfrmPreviewMail f(*w.sessions);
    QCOMPARE(f.windowTitle(), QString("Preview mail"));
    auto* status = f.findChild<QLabel*>("lblStatus");
    auto* accounts = f.findChild<QListWidget*>("lstAccounts");
    auto* headers = f.findChild<QTreeWidget*>("lstHeaders");
    QVERIFY(status && accounts && headers && f.findChild<QPushButton*>("btnClose"));
    QCOMPARE(status->text(), QString("Not connected."));
    QCOMPARE(accounts->count(), 1);
    QCOMPARE(accounts->currentItem()->text(), QString("Work"));
    QVERIFY(Enabled(&f, "btnBegin"));
    QVERIFY(!Enabled(&f, "btnDownloadSelected") && !Enabled(&f, "btnErase") &&
            !Enabled(&f, "btnDisconnect"));

    f.findChild<QPushButton*>("btnBegin")->click();
    QCOMPARE(status->text(), QString("36 headers retrieved."));
    QCOMPARE(headers->topLevelItemCount(), 36);
    QCOMPARE(headers->topLevelItem(2)->text(0), QString("Message 3"));
    QVERIFY(!Enabled(&f, "btnBegin"));
    QVERIFY(Enabled(&f, "btnDownloadSelected") && Enabled(&f, "btnErase") &&
            Enabled(&f, "btnDisconnect"));
    const QByteArray dir = qgetenv("RP_SHOW_WINDOW");
    if (!dir.isEmpty()) {
      f.show();
      QTest::qWait(200);
      f.grab().save(QString::fromUtf8(dir) + "/previewmail.png");
    }

    // Nothing ticked: the warning, and the window stays connected.
    QString warned;
    OnModal<QMessageBox>([&warned](QMessageBox* m) {
      warned = m->text();
      m->accept();
    });
    f.findChild<QPushButton*>("btnDownloadSelected")->click();
    QCOMPARE(warned, QString("No emails are checked for download!"));
    QVERIFY(f.Logic().Connected());

    // Ticking a row reaches the logic.
    headers->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QVERIFY(f.Logic().Rows()[1].Checked);

    f.findChild<QPushButton*>("btnDisconnect")->click();
    QCOMPARE(status->text(), QString("Disconnected."));
    QVERIFY(Enabled(&f, "btnBegin"));
    QVERIFY(!Enabled(&f, "btnDownloadSelected") && !Enabled(&f, "btnErase") &&
            !Enabled(&f, "btnDisconnect"));
    QCOMPARE(w.pop.quits, 1);
  }

  // The column widths the list had when the window closed come back with
  // the next window.
  void columnWidthsComeBackWithTheNextWindow() {
    test::SessionWorld w;
    {
      ui::TfrmPreviewMail f(*w.sessions);
      auto* headers = f.findChild<QTreeWidget*>("lstHeaders");
      QCOMPARE(headers->columnWidth(0), 120);
      QCOMPARE(headers->columnWidth(4), 45);
      headers->setColumnWidth(0, 210);
      headers->setColumnWidth(2, 95);
      f.findChild<QPushButton*>("btnClose")->click();
    }
    ui::TfrmPreviewMail again(*w.sessions);
    auto* headers = again.findChild<QTreeWidget*>("lstHeaders");
    QCOMPARE(headers->columnWidth(0), 210);
    QCOMPARE(headers->columnWidth(1), 100);
    QCOMPARE(headers->columnWidth(2), 95);
  }
};

QTEST_MAIN(TestPreviewMail)
#include "tst_previewmail.moc"
