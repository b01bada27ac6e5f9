// The protocol log: one text file, "ravenpost.log" in the home folder,
// shared by every get-mail and send session of the program.
//
// cSessionLog is the one log handle. Sessions call OpenLog when they start
// logging and CloseLog when their window closes; the file stays open while
// any of them still uses it. Whenever a session opens the log and the file
// is larger than 102400 bytes, it is started afresh (one of exactly 102400
// bytes is appended to). Everything written is appended and reaches the
// file at once.
//
// cProtocolLog is one connection's view of the log: it adds the
// "[OUTGOING] " and "[INCOMING] " prefixes and keeps secrets out. A PASS
// command is written as "PASS *******", the digest of APOP as "*******",
// and of an AUTH exchange only the command and mechanism appear: the
// initial response, every client line that follows and every server
// challenge ("334 ...", "+ ...") are written as "*******", until the
// server's final answer, which is written as it came.
//
// Everything runs on the user-interface thread; there is no locking.
#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace rp {

inline constexpr uint64_t kLogSizeLimit = 102400;
inline constexpr const char* kLogFileName = "ravenpost.log";

// home_folder + "ravenpost.log".
std::string LogFilePath(const std::string& home_folder);

class cSessionLog {
 public:
  cSessionLog(platform::FileSystem& fs, std::string path);
  ~cSessionLog();
  cSessionLog(const cSessionLog&) = delete;
  cSessionLog& operator=(const cSessionLog&) = delete;

  const std::string& path() const { return path_; }
  bool IsOpen() const { return file_ != nullptr; }
  int Users() const { return users_; }

  // Applies the size rule, opens (creating) the file when it is not open yet
  // and counts one more user. Throws platform::IoError when the file cannot
  // be opened (the count is then unchanged).
  void OpenLog();
  // Appends text unchanged; nothing when the log is not open. A write that
  // fails is dropped: logging never stops a session.
  void WriteLog(const std::string& text);
  // One user fewer; the file is closed when none is left.
  void CloseLog();

 private:
  platform::FileSystem& fs_;
  std::string path_;
  std::unique_ptr<platform::File> file_;
  int users_ = 0;
};

// CR LF, "<protocol> LOGGING STARTED - ", the date and time, CR LF
// (protocol "POP3" or "SMTP").
std::string LogStartedText(const std::string& protocol, platform::TDateTime now);

class cProtocolLog {
 public:
  explicit cProtocolLog(cSessionLog& log) : log_(log) {}

  // A command as sent (ending with CR LF).
  void Outgoing(const std::string& command);
  // Text as read from the server.
  void Incoming(const std::string& text);
  // The text a command or reply is logged as (for tests and callers that
  // write elsewhere); updates the AUTH state as logging does.
  std::string MaskOutgoing(const std::string& command);
  std::string MaskIncoming(const std::string& text);

 private:
  cSessionLog& log_;
  bool in_auth_ = false;
};

}  // namespace rp
