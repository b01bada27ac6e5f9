/*
 * Implements both sides of the single-instance hand-over over a QLocalServer whose name comes from
 * the home folder. The client wrapper passes that same name to rp::HandOverToRunningInstance. Once
 * listen succeeds, the server accepts connections. Each read that is the hand-over message makes
 * it take the stored request from the home folder and pass it to on_request.
 */
#include "ui/HandOver.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/Paths.h"
#include "ui/QtText.h"

#include "shell/unitDA3UniqueMessageIDWindow.h"

namespace rp::ui {

QString HandOverSocketName(const std::string& home_folder) {
  return QString::fromStdString(HandOverSocketPath(home_folder, platform::UserRuntimeFolder()));
}

bool HandOverToRunningInstance(platform::FileSystem& fs, const std::string& home_folder,
                               const std::optional<CustomDataRecord>& request) {
  return rp::HandOverToRunningInstance(fs, home_folder, S(HandOverSocketName(home_folder)),
                                       request);
}

HandOverServer::HandOverServer(platform::FileSystem& fs, std::string home_folder,
                               std::function<void(const CustomDataRecord&)> on_request,
                               QObject* parent)
    : QObject(parent),
      fs_(fs),
      home_(std::move(home_folder)),
      on_request_(std::move(on_request)),
      server_(new QLocalServer(this)) {
  // Limits the socket to the current user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &HandOverServer::onConnection);
}

bool HandOverServer::listen() {
  const QString name = HandOverSocketName(home_);
  // On failure it removes the stale name and retries once; a second failure returns false.
  if (server_->listen(name)) return true;
  // A socket left by a crashed instance: we hold the home folder's lock, so
  // no live instance owns it.
  QLocalServer::removeServer(name);
  return server_->listen(name);
}

void HandOverServer::onConnection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    connect(s, &QLocalSocket::readyRead, this, [this, s] {
      // Data that is not the hand-over message is dropped without reply.
      if (!IsHandOverMessage(s->readAll().toStdString())) return;
      const CustomDataRecord r = TakeHandOverRequest(fs_, home_);
      if (on_request_) on_request_(r);
    });
    // Each socket deletes itself once the peer disconnects.
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
  }
}

}  // namespace rp::ui
