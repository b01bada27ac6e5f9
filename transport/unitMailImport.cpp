/*
 * Reads mail files for import and files each message. cMboxReader refills buf_ from the file one
 * block at a time. ReadLine cuts that buffer into lines, and Next joins lines into one message per
 * call; started_ and have_pending_ record whether a separator has already been consumed.
 * MaildirFiles lists message files, and ImportMessage parses a text, lets the rules choose its
 * mailbox and files it.
 */
#include "transport/unitMailImport.h"

#include <algorithm>

#include "mime/VekMIME.h"
#include "mime/VekMsg.h"
#include "platform/Text.h"
#include "rules/unitIncomingRulesSupport.h"
#include "transport/unitGetMailSupport.h"

namespace rp {

namespace {

constexpr size_t kBlock = 1 << 20;

bool IsSeparator(const std::string& line) {
  return StartsWith(line, "From ");
}

// ">From ", ">>From " ...: one ">" less.
void Unescape(std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == '>') ++n;
  // Example: ">>From x" has n = 2 with "From " at index 2 and becomes ">From x"; ">Fromage" and a
  // bare "From x" stay as they are.
  if (n > 0 && line.compare(n, 5, "From ") == 0) line.erase(0, 1);
}

}  // namespace

cMboxReader::cMboxReader(platform::FileSystem& fs, const std::string& path)
    : file_(fs.Open(path, platform::OpenMode::kRead)) {}

cMboxReader::~cMboxReader() = default;

// A line cut by a block boundary is gathered across refills: the rest of buf_ is appended to line,
// buf_ is emptied and the next block is read at offset_. Once a read returns 0 bytes, a non-empty
// remainder still comes back as a last line that had no line end.
bool cMboxReader::ReadLine(std::string& line) {
  line.clear();
  while (true) {
    const size_t nl = buf_.find('\n', pos_);
    if (nl != std::string::npos) {
      line.append(buf_, pos_, nl - pos_);
      pos_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.append(buf_, pos_, std::string::npos);
    buf_.clear();
    pos_ = 0;
    if (eof_) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return !line.empty();
    }
    buf_.resize(kBlock);
    const size_t got = file_->ReadAt(offset_, buf_.data(), kBlock);
    buf_.resize(got);
    offset_ += got;
    if (got == 0) eof_ = true;
  }
}

// The separator that ends one message is consumed by the loop below, so a later call starts
// straight in the next body. If have_pending_ is still false after the first message, the file has
// ended.
bool cMboxReader::Next(std::string& message) {
  message.clear();
  std::string line;
  if (!started_) {
    // Anything before the first separator is not a message.
    while (ReadLine(line)) {
      if (IsSeparator(line)) {
        started_ = true;
        break;
      }
    }
    if (!started_) return false;
  } else if (!have_pending_) {
    return false;
  }
  have_pending_ = false;
  bool blank_before = false;  // the previous line was empty (held back)
  bool any = false;
  while (ReadLine(line)) {
    // An empty line is held back until the next line shows whether it is content or the format's
    // blank before a separator, which is dropped.
    if (blank_before && IsSeparator(line)) {
      have_pending_ = true;
      return true;
    }
    if (blank_before) message += "\r\n";
    if (line.empty()) {
      blank_before = true;
      continue;
    }
    blank_before = false;
    Unescape(line);
    message += line;
    message += "\r\n";
    any = true;
  }
  (void)any;
  return true;
}

std::vector<std::string> MaildirFiles(platform::FileSystem& fs, const std::string& dir) {
  std::vector<std::string> out;
  const std::string base = platform::WithoutTrailingSlash(dir);
  // Adds the folder's plain files in name order, skipping names that begin with ".", after what
  // out already holds, so "new" comes before "cur".
  auto files_of = [&](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs.ListDirectory(folder))
      if (!e.is_dir && !StartsWith(e.name, ".")) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) out.push_back(platform::JoinPath(folder, n));
  };
  const bool has_new = fs.IsDirectory(base + "/new");
  const bool has_cur = fs.IsDirectory(base + "/cur");
  if (!has_new && !has_cur) {
    files_of(base);
    return out;
  }
  if (has_new) files_of(base + "/new");
  if (has_cur) files_of(base + "/cur");
  return out;
}

std::string NormaliseLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (const std::string& l : SplitLines(text)) {
    out += l;
    out += "\r\n";
  }
  return out;
}

std::string ImportMessage(cImportTarget& target, const std::string& text,
                          const std::function<void(const std::string& path)>& failed) {
  TVekMsg msg;
  msg.RawMail = SplitMailLines(text);
  msg.Parse();
  cDA3Message record = MakeReceivedRecord(msg, target.Account, target.clock);
  std::string dest = target.Mailbox;
  // The rules run before attachments are saved, so a deleted or ignored message writes no
  // attachment files. An empty DownloadDestination keeps the target's mailbox.
  if (target.Rules) {
    const cIncomingRule rule = target.Rules->ApplyIncomingRules(record);
    if (rule.ActionType == kInActionDelete || rule.ActionType == kInActionIgnore) return "";
    if (!rule.DownloadDestination.empty()) dest = rule.DownloadDestination;
  }
  SaveReceivedAttachments(target.fs, target.AttachmentsFolder, msg, record, failed);
  target.Filer.File(dest, record);
  return dest;
}

}  // namespace rp
