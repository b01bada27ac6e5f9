#include "ui/HandOver.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "shell/unitDA3UniqueMessageIDWindow.h"

namespace rp::ui {

QString HandOverSocketName(const std::string& home_folder) {
  QByteArray h =
      QCryptographicHash::hash(QByteArray::fromStdString(home_folder), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  // A full path in the user's own runtime folder: a bare name would land in
  // the shared temporary folder, where another local user could take the
  // predictable name first and swallow every start.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QString::fromStdString(home_folder);
  if (!dir.endsWith('/')) dir += '/';
  return dir + "ravenpost-" + QString::fromLatin1(h);
}

bool HandOverToRunningInstance(platform::FileSystem& fs, const std::string& home_folder,
                               const std::optional<CustomDataRecord>& request) {
  QLocalSocket socket;
  socket.connectToServer(HandOverSocketName(home_folder));
  if (!socket.waitForConnected(1000)) return false;
  if (request) WriteHandOverRequest(fs, home_folder, *request);
  socket.write(kHandOverMessage);
  socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  return true;
}

HandOverServer::HandOverServer(platform::FileSystem& fs, std::string home_folder,
                               std::function<void(const CustomDataRecord&)> on_request,
                               QObject* parent)
    : QObject(parent),
      fs_(fs),
      home_(std::move(home_folder)),
      on_request_(std::move(on_request)),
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
      if (!IsHandOverMessage(s->readAll().toStdString())) return;
      const CustomDataRecord r = TakeHandOverRequest(fs_, home_);
      if (on_request_) on_request_(r);
    });
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
  }
}

}  // namespace rp::ui
