// Reading messages from files for import: single message files, mboxes
// (the "From " line conventions of mboxo and mboxrd) and maildirs, and
// filing them as the get-mail session files a received message.
//
// An mbox is read in blocks, one message at a time, so a file of any size
// needs memory for one message only. A message starts at a line beginning
// with "From " at the start of the file or after an empty line; the empty
// line before it belongs to the format and is dropped. Inside a message a
// line of one or more ">" followed by "From " loses one ">" (mboxrd; for
// mboxo this turns the escaped ">From " back into "From "). Line ends may
// be LF or CR LF; messages are handed on with CR LF.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace rp {

class cMboxReader {
 public:
  // Throws platform::IoError when the file cannot be opened.
  cMboxReader(platform::FileSystem& fs, const std::string& path);
  ~cMboxReader();
  // The next message's text (without its "From " line); false at the end.
  bool Next(std::string& message);

 private:
  bool ReadLine(std::string& line);  // without its line end; false at the end

  std::unique_ptr<platform::File> file_;
  uint64_t offset_ = 0;
  std::string buf_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool started_ = false;      // the first "From " line was met
  std::string pending_from_;  // a separator line read ahead
  bool have_pending_ = false;
};

// The message files of a maildir: every file of "new" and "cur" (or of the
// folder itself when it has neither), sorted by name within each.
std::vector<std::string> MaildirFiles(platform::FileSystem& fs, const std::string& dir);

// A message file's lines (any line ends) joined with CR LF.
std::string NormaliseLineEnds(const std::string& text);

class cIncomingRules;
class cMailboxFiler;

// Where imported messages go.
struct cImportTarget {
  platform::FileSystem& fs;
  platform::Clock& clock;  // the received moment and the local zone
  cMailboxFiler& Filer;
  std::string AttachmentsFolder;    // with a trailing "/"
  std::string Mailbox;              // path of the mailbox to file into
  cIncomingRules* Rules = nullptr;  // set: the incoming rules choose the mailbox
  std::string Account;              // the record's Account
};

// Parses one message and files it as the get-mail session files a received
// one: the record of a received message, its attachments saved (synced)
// into the attachments folder. With rules, a "download" rule chooses the
// mailbox and a "delete" or "ignore" rule leaves the message out. Answers
// the mailbox path it was filed into, or "" when it was left out. An
// attachment that cannot be written is reported through failed; filing
// errors are thrown.
std::string ImportMessage(cImportTarget& target, const std::string& text,
                          const std::function<void(const std::string& path)>& failed);

}  // namespace rp
