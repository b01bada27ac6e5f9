// A quit signal reaches the event loop as a normal close request.
#include <QTest>
#include <csignal>

#include "ui/QuitSignals.h"

class TestQuitSignals : public QObject {
  Q_OBJECT
 private slots:
  void termAndHangUpRunTheCloseOnTheEventLoop() {
    int calls = 0;
    {
      rp::ui::QuitSignals quit([&] { ++calls; });
      std::raise(SIGTERM);
      QCOMPARE(calls, 0);  // nothing runs inside the signal handler
      QTRY_COMPARE(calls, 1);
      std::raise(SIGHUP);
      QTRY_COMPARE(calls, 2);
    }
    // Gone with the object: the default action is back (checked without
    // raising, which would end the test program).
    struct sigaction sa = {};
    sigaction(SIGTERM, nullptr, &sa);
    QVERIFY(sa.sa_handler == SIG_DFL);
  }
};

QTEST_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
