// The mail folder tree: the mail folder on disk as a tree of nodes.
//
// Folders are directories named caption + ".FLD"; mailboxes are mailbox
// files named caption + ".rvm". The root stands for the mail folder itself.
// The five default mailboxes exist only directly in the mail folder; a
// mailbox of the same name inside a folder is an ordinary one.
//
// cMailTree owns its nodes. It does the disk side of every folder and
// mailbox operation through the FileSystem it is given; showing the tree,
// asking for names and closing the open mailbox before a move or a delete
// are the caller's business (the main window's). Every operation that
// changes the disk changes the tree only after the disk change has worked,
// so the tree never shows a state the disk does not have.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rp {

class IDialogs;

// Node kinds; the number is also the node's image in the tree view.
enum TMailNodeKind : int {
  kNodeInbox = 0,
  kNodeUnsent = 1,
  kNodeSentItems = 2,
  kNodeUnfinished = 3,
  kNodeTrash = 4,
  kNodeMailbox = 5,
  kNodeRoot = 6,
  kNodeFolder = 7,
};

inline constexpr const char* kMailboxExtension = ".rvm";
inline constexpr const char* kFolderExtension = ".FLD";
inline constexpr const char* kRootCaption = "Ravenpost Mail";
// The captions of the default mailboxes, by kind 0 to 4.
extern const char* const kDefaultMailboxNames[5];

struct cMailNode {
  std::string Caption;
  int Kind = kNodeMailbox;
  cMailNode* Parent = nullptr;
  // The unread count (never below 0); the node is shown bold while it is
  // above 0.
  int Data = 0;
  // Expanded in the view (set when a descendant is scrolled into view).
  bool Expanded = false;
  std::vector<std::unique_ptr<cMailNode>> Children;

  bool IsMailbox() const { return Kind >= kNodeInbox && Kind <= kNodeMailbox; }
  bool IsDefaultMailbox() const { return Kind >= kNodeInbox && Kind <= kNodeTrash; }
  bool IsFolder() const { return Kind == kNodeFolder; }
  bool IsRoot() const { return Kind == kNodeRoot; }
  bool IsBold() const { return IsMailbox() && Data > 0; }
};

// A folder operation that was refused or failed; the message says why and
// is meant for the user. Nothing on disk or in the tree has changed.
class EFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kFolderNotRemovedText =
    "The folder could not be removed. It may still contain files. If so, you'll need to move "
    "them out before it could be removed.";

class cMailTree {
 public:
  // mail_folder: the mail folder, with or without a trailing "/".
  // work_folder: where the mailbox engines keep their work files.
  cMailTree(platform::FileSystem& fs, std::string mail_folder, std::string work_folder);
  ~cMailTree();
  cMailTree(const cMailTree&) = delete;
  cMailTree& operator=(const cMailTree&) = delete;

  platform::FileSystem& fs() const { return fs_; }
  const std::string& MailFolder() const { return mail_folder_; }  // trailing "/"
  const std::string& WorkFolder() const { return work_folder_; }

  // Creates the root, makes the missing default mailbox files, reads the
  // mail folder and sorts. A default mailbox that cannot be created raises
  // the engine's error. May be called again: the tree is read anew (the
  // unread counts are lost). Without create_defaults nothing is written:
  // missing default mailboxes are simply not in the tree.
  void BuildMailTree(bool create_defaults = true);

  cMailNode* Root() const { return root_.get(); }
  // The node of a default mailbox (kind 0 to 4), or nullptr.
  cMailNode* DefaultNode(int kind) const;
  cMailNode* InboxNode() const { return DefaultNode(kNodeInbox); }
  cMailNode* UnsentNode() const { return DefaultNode(kNodeUnsent); }
  cMailNode* SentItemsNode() const { return DefaultNode(kNodeSentItems); }
  cMailNode* UnfinishedNode() const { return DefaultNode(kNodeUnfinished); }
  cMailNode* TrashNode() const { return DefaultNode(kNodeTrash); }

  // Mailbox: its file path; folder: its directory with a trailing "/";
  // root: the mail folder.
  std::string NodePath(const cMailNode* node) const;
  // The first node in display order whose path equals path exactly.
  cMailNode* FindNodeByPath(const std::string& path) const;
  // The node itself for the root and folders, else its parent.
  static cMailNode* FolderOf(cMailNode* node);
  // Every node in display order, depth first, the root first.
  std::vector<cMailNode*> Nodes() const;
  // True when node is still part of this tree.
  bool Contains(const cMailNode* node) const;

  // Adds a child node (no disk change) and returns it; the tree is not
  // re-sorted.
  cMailNode* AddChild(cMailNode* parent, const std::string& caption, int kind, int data = 0);
  // Removes a node and its subtree (no disk change). The root stays.
  void RemoveNode(cMailNode* node);
  // Sorts every node's children into display order: the default mailboxes
  // by kind, then the other mailboxes by caption without regard to case,
  // then the folders by caption.
  void Sort();

  // Opens path with a new engine, which creates an empty mailbox file when
  // none exists, and closes it again.
  void CreateMailboxFile(const std::string& path);

  // A new mailbox or folder named name in FolderOf(selected). Returns the
  // new node. An empty name, or a name with "/" or a zero byte, or "." or
  // "..", is refused with EFolderError; a disk failure raises IoError (or the
  // engine's error) before any node is added. A mailbox that already exists
  // keeps its messages and gets a second node; a folder that already exists
  // is refused with EFolderError.
  cMailNode* NewMailbox(cMailNode* selected, const std::string& name);
  cMailNode* NewFolder(cMailNode* selected, const std::string& name);

  // Renames a folder's directory. Refused (EFolderError, nothing changed)
  // when the name is invalid or a folder of that name exists already; a
  // disk failure leaves the node as it was and raises EFolderError.
  void RenameFolder(cMailNode* folder, const std::string& new_caption);
  // The path a mailbox node would have under a new caption.
  std::string RenamedMailboxPath(const cMailNode* mailbox, const std::string& new_caption) const;
  // Checks that mailbox may be renamed to new_caption: an ordinary
  // mailbox, a valid name, and no file of the new name. Throws EFolderError.
  void CheckMailboxRename(const cMailNode* mailbox, const std::string& new_caption) const;
  // Renames a mailbox that is not open: moves its file (refused as above).
  // The open mailbox is renamed through the access layer instead, which
  // writes it under the new name; the caller then sets the caption.
  void RenameMailbox(cMailNode* mailbox, const std::string& new_caption);

  // Deletes a mailbox's file and removes its node. A default mailbox is
  // refused. When the file exists but cannot be removed, EFolderError is
  // raised and the node stays. The caller closes the open mailbox first.
  void DeleteMailbox(cMailNode* mailbox);

  // Deletes the mailbox files directly in the folder and removes the
  // directory. When the directory cannot be removed, shows
  // kFolderNotRemovedText (caption "Error", warning icon) through dialogs
  // when given. The node is removed, except that when a mailbox file could
  // not be removed the folder's node stays and is read anew from disk, so
  // that the mailboxes still there are shown. Answers whether the node was
  // removed.
  bool DeleteFolder(cMailNode* folder, IDialogs* dialogs);

  // Moves an ordinary mailbox or a folder into FolderOf(target). Refused
  // with EFolderError when the node is the root or a default mailbox, when
  // the destination is the node's own folder, when a folder would move into
  // itself or one of its subfolders, or when the destination already holds
  // a mailbox or folder of that name. The caller closes the open mailbox
  // first. Returns the moved node (a new node; the old one is gone).
  cMailNode* MoveTreeNode(cMailNode* node, cMailNode* target);

  // Called after AddUnread made a node visible: the view scrolls to it.
  std::function<void(cMailNode*)> OnMakeVisible;
  // Called whenever a node's unread count or bold state changed.
  std::function<void(cMailNode*)> OnNodeChanged;

 private:
  void ReadDirectory(const std::string& dir, cMailNode* node, bool top_level);
  void SortChildren(cMailNode* node);
  static void CheckName(const std::string& name);
  // Work files a crash left for mailboxes that moved follow them; those of
  // deleted mailboxes go into the kept folder. Failures leave them where
  // they are: the move or deletion itself has happened.
  void RebindWorkFiles(const std::string& from, const std::string& to);
  void SetAsideWorkFiles(const std::string& mailbox);

  platform::FileSystem& fs_;
  std::string mail_folder_;
  std::string work_folder_;
  std::unique_ptr<cMailNode> root_;
  cMailNode* defaults_[5] = {};
};

}  // namespace rp
