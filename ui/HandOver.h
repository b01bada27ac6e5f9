// The single-instance hand-over: one local socket per home folder. A second
// start leaves its request in the home folder (WriteHandOverRequest) and
// sends the hand-over message on the socket; the running instance takes
// the request back (TakeHandOverRequest). Only the socket lives here.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "shell/unitParamStrSupport.h"

class QLocalServer;

namespace rp::ui {

// The socket path for a home folder, in the user's runtime folder.
QString HandOverSocketName(const std::string& home_folder);

// Looks for a running instance on home_folder and hands it the request,
// written to the home folder in fs.
bool HandOverToRunningInstance(platform::FileSystem& fs, const std::string& home_folder,
                               const std::optional<CustomDataRecord>& request);

// The running instance's side.
class HandOverServer : public QObject {
  Q_OBJECT
 public:
  // on_request is called with the request the second start left in the
  // home folder in fs.
  HandOverServer(platform::FileSystem& fs, std::string home_folder,
                 std::function<void(const CustomDataRecord&)> on_request,
                 QObject* parent = nullptr);
  bool listen();

 private:
  void onConnection();
  platform::FileSystem& fs_;
  std::string home_;
  std::function<void(const CustomDataRecord&)> on_request_;
  QLocalServer* server_;
};

}  // namespace rp::ui
