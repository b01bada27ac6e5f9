// Message search: finding the messages whose subject, author or body holds
// a text, in one mailbox or in a folder and every folder below it.
//
// cMessageSearch reads each mailbox the way the rest of the process allows:
// a mailbox that already has an engine open in this process (the current
// one, one a mail session holds) is read through that engine, by a snapshot
// of its keys each looked up again; every other mailbox through a read-only
// engine of its own, which reads the file where it lies and writes nothing
// (no work file, no copy). A search index (cSearchIndex), when given, picks
// the candidates of unprotected mailboxes read from their files; the
// criteria is always tested on the stored text, so the index never changes
// a result.
//
// Everything runs on the user-interface thread. Between messages the
// search lets pending events run (Yield); a handler may then stop the
// search, or close, delete or move a mailbox: the search checks after each
// yield that the mailbox may still be read and that its shared engine is
// still the one it was reading, and never touches an engine it did not
// open once it may have gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"

namespace rp {

class cSearchIndex;

// What to look for and where in each message.
struct cSearchSettings {
  std::string Criteria;
  bool CaseSensitive = false;
  bool InSubject = true;  // Subject
  bool InAuthor = false;  // From, as stored (with the address in angle brackets)
  bool InBody = false;    // the body's lines joined by CR LF
  bool AnyField() const { return InSubject || InAuthor || InBody; }
  // A search can start: a criteria and at least one field.
  bool Ready() const { return !Criteria.empty() && AnyField(); }
};

// The ASCII letters A to Z turned to lower case; every other byte kept.
std::string FoldAscii(std::string_view text);
// Whether criteria occurs in text: a plain substring test; without
// case_sensitive both are compared with A to Z folded (no other letters).
// An empty criteria occurs in every text.
bool ContainsCriteria(std::string_view text, std::string_view criteria, bool case_sensitive);
// A body's lines joined by CR LF, as the search sees it.
std::string JoinBody(const std::vector<std::string>& body);
// Whether msg is a result: the criteria occurs in at least one checked
// field, tried in the order Subject, From, body.
bool MessageMatches(const cDA3Message& msg, const cSearchSettings& s);

// The mailbox files a search of the folder directory dir walks, in the
// order the file system lists each directory: a file whose extension in
// lower case is ".rvm" is a mailbox; a directory whose extension is exactly
// ".FLD" is searched as a folder, its mailboxes listed where it stands. A
// directory that cannot be listed adds nothing.
std::vector<std::string> SearchWalk(platform::FileSystem& fs, const std::string& dir);

// One message found.
struct cSearchHit {
  std::string Path;  // the mailbox file
  std::string Key;
  std::string Subject;
  std::string From;
  platform::TDateTime Date = 0;
};

// Why a mailbox gave no messages to test.
enum class TSearchSkip {
  kNone,
  kMissing,      // no such file (deleted meanwhile), or it may not be read
  kPassword,     // protected, and no password or a wrong one
  kUnreadable,   // damaged, or an error of the file system
  kInterrupted,  // stopped, or the mailbox went away during the search
};

class cMessageSearch {
 public:
  // fs and work_folder: for the read-only engines. Both must outlive the
  // object.
  cMessageSearch(platform::FileSystem& fs, std::string work_folder);
  ~cMessageSearch();
  cMessageSearch(const cMessageSearch&) = delete;
  cMessageSearch& operator=(const cMessageSearch&) = delete;

  // The engine this process already has open on path, or nullptr
  // (TQDBDataModule::SharedEngine). Empty: none ever.
  std::function<TQDB*(const std::string& path)> SharedEngine;
  // Whether the mailbox at path may be read now (the window: it is still a
  // node of the main tree). Asked before a mailbox is opened and after
  // every yield. Empty: always.
  std::function<bool(const std::string& path)> MayRead;
  // The password of the protected mailbox at path; false skips it. Asked
  // once per mailbox. Empty: protected mailboxes are skipped.
  std::function<bool(const std::string& path, std::string& password)> Password;
  // Lets pending events run. Called between messages, every YieldEvery
  // messages, and between mailboxes. Empty: never.
  std::function<void()> Yield;
  int YieldEvery = 64;
  // Each result, as it is found.
  std::function<void(const cSearchHit&)> OnHit;

  // The index for unprotected mailboxes read from their files (nullptr:
  // every mailbox is read whole).
  cSearchIndex* Index = nullptr;

  // Asks the search running now to stop at its next check.
  void Stop() { stop_ = true; }
  bool Stopping() const { return stop_; }
  // Clears a stop request (before a new search).
  void Reset() { stop_ = false; }

  // Searches one mailbox; answers why it gave nothing to test, or kNone.
  TSearchSkip SearchMailbox(const std::string& path, const cSearchSettings& s);
  // Searches every mailbox SearchWalk(dir) lists, in that order, until
  // stopped. Answers the mailboxes skipped.
  std::vector<std::string> SearchFolder(const std::string& dir, const cSearchSettings& s);
  // Reads the mailbox at path whole to write its index entry (Index must
  // be set), unless it is protected or opened elsewhere in this process.
  // Answers why it was not read, or kNone.
  TSearchSkip IndexMailbox(const std::string& path);
  // Skips of the last SearchFolder, with their reasons (paths).
  const std::vector<std::pair<std::string, TSearchSkip>>& Skipped() const { return skipped_; }

 private:
  struct Reader;
  bool StillReadable(const std::string& path) const;
  bool YieldAndCheck(const std::string& path, int& since_yield);
  TSearchSkip SearchShared(const std::string& path, TQDB* engine, const cSearchSettings& s);
  TSearchSkip SearchOwn(const std::string& path, const cSearchSettings& s);
  void Report(const std::string& path, const std::string& key, const cDA3Message& m);

  platform::FileSystem& fs_;
  std::string work_folder_;
  bool stop_ = false;
  std::vector<std::pair<std::string, TSearchSkip>> skipped_;
};

}  // namespace rp
