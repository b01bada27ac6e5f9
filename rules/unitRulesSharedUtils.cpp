/*
 * Implements the criteria comparison and field lookup the rules share, the fixed rule words, and
 * two IRuleFolders answers: one reads the mail folder layout straight from the file system, the
 * other asks the main window's tree. The disk FindNodeCaption first checks the path's form from
 * its text and only then touches the file system. In both classes an IoError from the file system
 * reads as "not found". DescribeRuleFolder builds its text on whichever IRuleFolders it is given.
 */
#include "rules/unitRulesSharedUtils.h"

#include <vector>

#include "platform/Text.h"

namespace rp {

bool RuleMatches(int criteria_type, const std::string& criteria, const std::string& text) {
  // Out-of-range types return false before any lowering, and that includes the negated
  // comparisons.
  if (criteria_type < kCmpIs || criteria_type > kCmpDoesNotContain) return false;
  const std::string c = LowerAscii(criteria);
  const std::string t = LowerAscii(text);
  // An empty criteria is found nowhere, not at every position.
  const bool found = !c.empty() && t.find(c) != std::string::npos;
  switch (criteria_type) {
    // is and is not ignore found, so an empty criteria "is" only an empty text.
    case kCmpIs:
      return t == c;
    case kCmpIsNot:
      return t != c;
    case kCmpContains:
      return found;
    // Only kCmpDoesNotContain reaches this point, because the range check above turns away every
    // other value.
    default:
      return !found;
  }
}

std::string RuleFieldText(const cDA3Message& msg, int criteria_field) {
  switch (criteria_field) {
    case kFieldAuthor:
      return msg.From;
    case kFieldSubject:
      return msg.Subject;
    case kFieldRecipient:
      return msg.SendTo;
    case kFieldSender:
      return msg.Sender;
    case kFieldCC:
      return msg.CC;
    case kFieldAccount:
      return msg.Account;
    // Each line gets CR LF, so a body of n lines ends in CR LF and a criteria can match across a
    // line break; an empty body gives an empty text.
    case kFieldBody: {
      std::string body;
      for (const auto& line : msg.Body) {
        body += line;
        body += "\r\n";
      }
      return body;
    }
    default:
      return {};
  }
}

const char* CriteriaFieldWord(int criteria_field) {
  static const char* const kWords[] = {"AUTHOR",    "SUBJECT",
                                       "RECIPIENT", "\"SENDER\" FIELD",
                                       "CC FIELD",  "ACCOUNT ON WHICH IT WAS RECEIVED",
                                       "BODY"};
  // The bounds match the seven entries of the table; the four comparison words below are checked
  // the same way.
  if (criteria_field < 0 || criteria_field > 6) return "";
  return kWords[criteria_field];
}

const char* CriteriaTypeWord(int criteria_type) {
  static const char* const kWords[] = {"is", "is not", "contains", "does not contain"};
  if (criteria_type < 0 || criteria_type > 3) return "";
  return kWords[criteria_type];
}

// The folder is kept with a trailing slash, so prefix tests and the default mailbox paths join at
// a separator.
cDiskRuleFolders::cDiskRuleFolders(platform::FileSystem& fs, std::string mail_folder)
    : fs_(fs), mail_folder_(platform::WithTrailingSlash(mail_folder)) {}

namespace {

// Splits "a/b/c" at "/"; an empty text gives no parts.
std::vector<std::string> SplitPath(const std::string& s) {
  // A trailing "/" adds no empty part, but "a//b" and "/a" do give an empty part, which CaptionOf
  // then turns away.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < s.size()) {
    size_t slash = s.find('/', start);
    if (slash == std::string::npos) slash = s.size();
    parts.push_back(s.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The caption of a name with the given extension, or empty when the name
// does not have that form.
std::string CaptionOf(const std::string& name, const std::string& ext) {
  // A name that is only the extension has no caption: "x.rvm" gives "x", ".rvm" gives nothing.
  if (name.size() <= ext.size() || !EndsWith(name, ext)) return {};
  return name.substr(0, name.size() - ext.size());
}

}  // namespace

std::optional<std::string> cDiskRuleFolders::FindNodeCaption(const std::string& path) {
  // An empty mail folder or the file-system root is turned away, so no path is answered.
  if (mail_folder_.empty() || mail_folder_ == "/") return std::nullopt;
  if (path == mail_folder_) return std::string("Ravenpost Mail");
  if (!StartsWith(path, mail_folder_)) return std::nullopt;
  const std::string rest = path.substr(mail_folder_.size());
  // A trailing slash marks a folder path, in which every part must end in .FLD; for a mailbox the
  // last part must end in .rvm instead.
  const bool is_folder = EndsWith(rest, "/");
  const std::vector<std::string> parts =
      SplitPath(is_folder ? rest.substr(0, rest.size() - 1) : rest);
  if (parts.empty()) return std::nullopt;
  std::string caption;
  // Only the last part's caption survives the loop: "Jobs.FLD/Work.rvm" gives "Work".
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    caption = CaptionOf(parts[i], (last && !is_folder) ? ".rvm" : ".FLD");
    if (caption.empty()) return std::nullopt;
  }
  // The disk is consulted only after the form check: a folder must be a directory, a mailbox an
  // existing non-directory.
  try {
    if (is_folder) {
      if (!fs_.IsDirectory(path)) return std::nullopt;
    } else if (!fs_.Exists(path) || fs_.IsDirectory(path)) {
      return std::nullopt;
    }
  } catch (const platform::IoError&) {
    return std::nullopt;
  }
  return caption;
}

// An empty path is turned away before the file system is asked.
bool cDiskRuleFolders::MailboxExists(const std::string& path) {
  if (path.empty()) return false;
  try {
    return fs_.Exists(path) && !fs_.IsDirectory(path);
  } catch (const platform::IoError&) {
    return false;
  }
}

std::string cDiskRuleFolders::InboxPath() {
  return mail_folder_ + "Inbox.rvm";
}
std::string cDiskRuleFolders::SentItemsPath() {
  return mail_folder_ + "Sent Items.rvm";
}

// Only nodes the tree holds answer, found by an exact path.
std::optional<std::string> cTreeRuleFolders::FindNodeCaption(const std::string& path) {
  if (const cMailNode* node = tree_.FindNodeByPath(path)) return node->Caption;
  return std::nullopt;
}

bool cTreeRuleFolders::MailboxExists(const std::string& path) {
  if (path.empty()) return false;
  try {
    return tree_.fs().Exists(path) && !tree_.fs().IsDirectory(path);
  } catch (const platform::IoError&) {
    return false;
  }
}

std::string cTreeRuleFolders::InboxPath() {
  const cMailNode* node = tree_.InboxNode();
  // Without an Inbox node, the path falls back to the disk layout's mailbox name after the tree's
  // mail folder.
  return node ? tree_.NodePath(node) : tree_.MailFolder() + "Inbox.rvm";
}

std::string cTreeRuleFolders::SentItemsPath() {
  const cMailNode* node = tree_.SentItemsNode();
  return node ? tree_.NodePath(node) : tree_.MailFolder() + "Sent Items.rvm";
}

// A path with no node shows its file name and the marker, so "/m/Old.rvm" becomes "Old.rvm <--
// invalid file!".
std::string DescribeRuleFolder(IRuleFolders& folders, const std::string& path) {
  if (auto caption = folders.FindNodeCaption(path)) return *caption;
  return platform::BaseName(path) + " <-- invalid file!";
}

}  // namespace rp
