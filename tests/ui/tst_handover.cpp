// A second start hands its request to the running instance of its home folder.
#include <QSignalSpy>
#include <QTest>

#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"
#include "ui/HandOver.h"

using namespace rp;

class TestHandOver : public QObject {
  Q_OBJECT
 private slots:
  void requestReachesTheRunningInstanceAndTheFileIsDeleted() {
    test::TempDir dir;
    const std::string home = dir.path() + "/";
    std::vector<CustomDataRecord> got;
    ui::HandOverServer server(platform::DefaultFileSystem(), home,
                              [&](const CustomDataRecord& r) { got.push_back(r); });
    QVERIFY(server.listen());

    CustomDataRecord r;
    r.MailTo = "someone@example.org";
    r.Subject = "Hello";
    r.AttachFile = "/tmp/Kept-On-The-Way.pdf";
    QVERIFY(ui::HandOverToRunningInstance(platform::DefaultFileSystem(), home, r));
    QTRY_COMPARE(got.size(), size_t(1));
    QCOMPARE(QString::fromStdString(got[0].MailTo), QString("someone@example.org"));
    QCOMPARE(QString::fromStdString(got[0].Subject), QString("Hello"));
    QCOMPARE(got[0].FocusField, 4);
    QCOMPARE(QString::fromStdString(got[0].AttachFile), QString("/tmp/Kept-On-The-Way.pdf"));
    QVERIFY(!platform::DefaultFileSystem().Exists(home + "DA3_TempInfo.ini"));

    // No request: an empty composer (focus in the To field).
    QVERIFY(ui::HandOverToRunningInstance(platform::DefaultFileSystem(), home, std::nullopt));
    QTRY_COMPARE(got.size(), size_t(2));
    QVERIFY(got[1].MailTo.empty());
    QCOMPARE(got[1].FocusField, 0);
  }

  void anotherHomeFolderHasNoInstance() {
    test::TempDir a, b;
    ui::HandOverServer server(platform::DefaultFileSystem(), a.path() + "/",
                              [](const CustomDataRecord&) {});
    QVERIFY(server.listen());
    QVERIFY(!ui::HandOverToRunningInstance(platform::DefaultFileSystem(), b.path() + "/",
                                           std::nullopt));
    QVERIFY(!platform::DefaultFileSystem().Exists(b.path() + "/DA3_TempInfo.ini"));
  }
};

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
