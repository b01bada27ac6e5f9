// What the incoming and outgoing rules share: the comparison of a message
// text with a rule's criteria, the message text a criteria field names, the
// description of a rule's destination mailbox, and the way the rules learn
// about the mail folder tree.
#pragma once

#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "store/unitCRV3Message.h"
#include "store/unitFoldersSupport.h"

namespace rp {

// Criteria fields (which text of the message a rule compares).
enum : int {
  kFieldAuthor = 0,
  kFieldSubject = 1,
  kFieldRecipient = 2,
  kFieldSender = 3,
  kFieldCC = 4,
  kFieldAccount = 5,
  kFieldBody = 6,
};

// Comparisons.
enum : int { kCmpIs = 0, kCmpIsNot = 1, kCmpContains = 2, kCmpDoesNotContain = 3 };

// True when the message text satisfies the comparison with criteria. Both
// texts are lowered byte-wise for A-Z only, then compared exactly. An empty
// criteria occurs inside no text ("contains" never matches it, "does not
// contain" always does). A comparison type outside 0..3 never matches.
bool RuleMatches(int criteria_type, const std::string& criteria, const std::string& text);

// The message text a criteria field names: From, Subject, SendTo, Sender, CC,
// Account, or the whole body with every line followed by CR LF. Empty for a
// field outside 0..6.
std::string RuleFieldText(const cDA3Message& msg, int criteria_field);

// The words a rule text uses; empty outside their range. Not translated.
const char* CriteriaFieldWord(int criteria_field);
const char* CriteriaTypeWord(int criteria_type);

// What the rules need to know of the mail folder tree: the caption of the
// node with a given path, whether a mailbox file exists, and the paths of
// the two default mailboxes the rules fall back to.
class IRuleFolders {
 public:
  virtual ~IRuleFolders() = default;
  // The caption of the first tree node whose path equals path exactly
  // (case-sensitive), or nothing when no node has that path.
  virtual std::optional<std::string> FindNodeCaption(const std::string& path) = 0;
  // True when a mailbox file (not a folder) exists at path.
  virtual bool MailboxExists(const std::string& path) = 0;
  virtual std::string InboxPath() = 0;
  virtual std::string SentItemsPath() = 0;
};

// The tree as it stands on disk under a mail folder (with a trailing "/"):
// the root is the mail folder itself ("Ravenpost Mail"), folders are
// "<caption>.FLD/" directories and mailboxes "<caption>.rvm" files inside the
// root or a folder. This is the tree that reading the mail folder at start-up
// builds, so it answers as the main window's tree does.
class cDiskRuleFolders : public IRuleFolders {
 public:
  cDiskRuleFolders(platform::FileSystem& fs, std::string mail_folder);
  std::optional<std::string> FindNodeCaption(const std::string& path) override;
  bool MailboxExists(const std::string& path) override;
  std::string InboxPath() override;
  std::string SentItemsPath() override;

 private:
  platform::FileSystem& fs_;
  std::string mail_folder_;
};

// The main window's mail folder tree: captions come from its nodes
// (FindNodeByPath), the fallbacks are its Inbox and Sent Items nodes, and a
// mailbox exists when its file is on disk. The tree must outlive the object.
class cTreeRuleFolders : public IRuleFolders {
 public:
  explicit cTreeRuleFolders(const cMailTree& tree) : tree_(tree) {}
  std::optional<std::string> FindNodeCaption(const std::string& path) override;
  bool MailboxExists(const std::string& path) override;
  std::string InboxPath() override;
  std::string SentItemsPath() override;

 private:
  const cMailTree& tree_;
};

// The description of a destination mailbox: the caption of its tree node, or
// its last path component followed by " <-- invalid file!" when no node has
// that path.
std::string DescribeRuleFolder(IRuleFolders& folders, const std::string& path);

}  // namespace rp
