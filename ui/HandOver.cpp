#include "ui/HandOver.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/IniFile.h"
#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {
namespace {
// The hand-over message: the first private message number plus 1993.
const QByteArray kHandOverMessage = "3017\n";
}  // namespace

QString HandOverSocketName(const std::string& home_folder) {
  QByteArray h = QCryptographicHash::hash(QByteArray::fromStdString(home_folder),
                                          QCryptographicHash::Sha256)
                     .toHex()
                     .left(16);
  return "ravenpost-" + QString::fromLatin1(h);
}

bool HandOverToRunningInstance(const std::string& home_folder,
                               const std::optional<CustomDataRecord>& request) {
  QLocalSocket socket;
  socket.connectToServer(HandOverSocketName(home_folder));
  if (!socket.waitForConnected(1000)) return false;
  if (request) {
    try {
      platform::IniFile ini(platform::DefaultFileSystem(), home_folder + kTempInfoFileName);
      platform::IniFile::BatchUpdate batch(ini);
      ini.WriteString("Info", "Subject", request->Subject);
      ini.WriteString("Info", "MailTo", request->MailTo);
    } catch (...) {
      // The running instance then opens an empty composer.
    }
  }
  socket.write(kHandOverMessage);
  socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  return true;
}

HandOverServer::HandOverServer(std::string home_folder,
                               std::function<void(const CustomDataRecord&)> on_request,
                               QObject* parent)
    : QObject(parent), home_(std::move(home_folder)), on_request_(std::move(on_request)),
      server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &HandOverServer::onConnection);
}

bool HandOverServer::listen() {
  const QString name = HandOverSocketName(home_);
  if (server_->listen(name)) return true;
  // A socket left by a crashed instance: we hold the home folder's lock, so
  // no live instance owns it.
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

void HandOverServer::onConnection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    connect(s, &QLocalSocket::readyRead, this, [this, s] {
      QByteArray data = s->readAll();
      if (!data.contains("3017")) return;
      const std::string path = home_ + kTempInfoFileName;
      platform::IniFile ini(platform::DefaultFileSystem(), path);
      CustomDataRecord r;
      r.Subject = ini.ReadString("Info", "Subject", "");
      r.MailTo = ini.ReadString("Info", "MailTo", "");
      r.FocusField = r.MailTo.empty() ? 0 : (r.Subject.empty() ? 3 : 4);
      try {
        platform::DefaultFileSystem().Remove(path);
      } catch (...) {
      }
      if (on_request_) on_request_(r);
    });
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
  }
}

}  // namespace rp::ui
