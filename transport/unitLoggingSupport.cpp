#include "transport/unitLoggingSupport.h"

#include "platform/Text.h"

namespace rp {

namespace {

constexpr const char* kMask = "*******";

// The line end a text ends with ("\r\n", "\n" or nothing), so a masked
// line keeps it.
std::string LineEnd(const std::string& s) {
  if (EndsWith(s, "\r\n")) return "\r\n";
  if (EndsWith(s, "\n")) return "\n";
  return "";
}

std::string WithoutLineEnd(const std::string& s) {
  return s.substr(0, s.size() - LineEnd(s).size());
}

// The first blank-separated word of a line, upper-cased.
std::string Verb(const std::string& line) {
  size_t end = line.find_first_of(" \t\r\n");
  return UpperAscii(line.substr(0, end));
}

}  // namespace

std::string LogFilePath(const std::string& home_folder) {
  return platform::JoinPath(home_folder, kLogFileName);
}

cSessionLog::cSessionLog(platform::FileSystem& fs, std::string path)
    : fs_(fs), path_(std::move(path)) {}

cSessionLog::~cSessionLog() = default;

void cSessionLog::OpenLog() {
  bool too_big = false;
  try {
    too_big = fs_.Exists(path_) && fs_.FileSize(path_) > kLogSizeLimit;
  } catch (const platform::IoError&) {
    too_big = false;
  }
  if (file_) {
    if (too_big) file_->Truncate(0);
  } else {
    if (too_big) fs_.Remove(path_);
    file_ = fs_.Open(path_, platform::OpenMode::kOpenOrCreate);
  }
  ++users_;
}

void cSessionLog::WriteLog(const std::string& text) {
  if (!file_ || text.empty()) return;
  try {
    file_->WriteAt(file_->Size(), text.data(), text.size());
  } catch (const platform::IoError&) {
    // A full disk must not fail the mail session; the line is lost.
  }
}

void cSessionLog::CloseLog() {
  if (users_ > 0) --users_;
  if (users_ == 0) file_.reset();
}

std::string LogStartedText(const std::string& protocol, platform::TDateTime now) {
  return "\r\n" + protocol + " LOGGING STARTED - " + platform::FormatDateTime(now) + "\r\n";
}

std::string cProtocolLog::MaskOutgoing(const std::string& command) {
  const std::string end = LineEnd(command);
  const std::string line = WithoutLineEnd(command);
  if (in_auth_) return kMask + end;
  const std::string verb = Verb(line);
  if (verb == "PASS") return "PASS " + std::string(kMask) + end;
  if (verb == "APOP") {
    // "APOP user digest": the user name may stay, the digest may not.
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second == std::string::npos) return line + end;
    return line.substr(0, second + 1) + kMask + end;
  }
  if (verb == "AUTH") {
    in_auth_ = true;
    // "AUTH mechanism [initial-response]": keep the mechanism only.
    size_t first = line.find(' ');
    if (first == std::string::npos) return line + end;
    size_t second = line.find(' ', first + 1);
    if (second == std::string::npos) return line + end;
    return line.substr(0, second + 1) + kMask + end;
  }
  return command;
}

std::string cProtocolLog::MaskIncoming(const std::string& text) {
  if (!in_auth_) return text;
  // SMTP "334 challenge" and POP3 "+ challenge" continue the exchange;
  // anything else is the server's final answer.
  if (StartsWith(text, "334") || text == "+" || StartsWith(text, "+ ") || StartsWith(text, "+\r") ||
      StartsWith(text, "+\n")) {
    const std::string code = StartsWith(text, "334") ? "334 " : "+ ";
    return code + kMask + LineEnd(text);
  }
  in_auth_ = false;
  return text;
}

void cProtocolLog::Outgoing(const std::string& command) {
  log_.WriteLog("[OUTGOING] " + MaskOutgoing(command));
}

void cProtocolLog::Incoming(const std::string& text) {
  log_.WriteLog("[INCOMING] " + MaskIncoming(text));
}

}  // namespace rp
