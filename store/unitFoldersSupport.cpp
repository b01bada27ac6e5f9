/*
 * Keeps the in-memory tree of mailboxes and folders that mirrors the mail folder on disk, and
 * applies its create, rename, delete and move operations to both. Each node owns its children
 * through unique_ptr and points to its parent. A node's file path is never stored: NodePath
 * rebuilds it from the captions up to the root, so a rename or move changes the disk first and
 * then the node. defaults_ holds raw pointers to the default mailboxes and is cleared when nodes
 * are rebuilt or removed. After changes, Sort restores display order and the engine's work files
 * are rebound or set aside to follow the files.
 */
#include "store/unitFoldersSupport.h"

#include <algorithm>
#include <cerrno>

#include "platform/Text.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"

namespace rp {

// The index of each name is the node kind of that default mailbox; ReadDirectory and Rank depend
// on this order.
const char* const kDefaultMailboxNames[5] = {"Inbox", "Unsent", "Sent Items", "Unfinished",
                                             "Trash"};

namespace {

bool HasSuffix(const std::string& name, const std::string& ext) {
  // The name must be longer than the extension, so a file named only the extension, which would
  // give an empty caption, is skipped.
  return name.size() > ext.size() && EndsWith(name, ext);
}

// Display order of two siblings: default mailboxes by kind, then the other
// mailboxes by caption (ASCII letters folded), then the folders by caption.
int Rank(const cMailNode& n) {
  // Default kinds are 0 to 4, so ordinary mailboxes rank 5 and everything else 6.
  if (n.IsDefaultMailbox()) return n.Kind;
  if (n.Kind == kNodeMailbox) return 5;
  return 6;
}

bool DisplayBefore(const std::unique_ptr<cMailNode>& a, const std::unique_ptr<cMailNode>& b) {
  const int ra = Rank(*a), rb = Rank(*b);
  if (ra != rb) return ra < rb;
  const int c = CompareTextAscii(a->Caption, b->Caption);
  if (c != 0) return c < 0;
  // Captions that differ only in letter case fold equal. The raw comparison still orders them, "A"
  // before "a", so the result does not depend on input order.
  return a->Caption < b->Caption;
}

}  // namespace

cMailTree::cMailTree(platform::FileSystem& fs, std::string mail_folder, std::string work_folder)
    : fs_(fs),
      mail_folder_(platform::WithTrailingSlash(mail_folder)),
      work_folder_(std::move(work_folder)) {
  root_ = std::make_unique<cMailNode>();
  root_->Caption = kRootCaption;
  root_->Kind = kNodeRoot;
}

cMailTree::~cMailTree() = default;

void cMailTree::CreateMailboxFile(const std::string& path) {
  TQDB engine(fs_, work_folder_);
  engine.SetFileName(path);
  // The file is made through the mailbox engine rather than the file system; the empty name is set
  // before the engine goes out of scope.
  engine.SetFileName("");
}

void cMailTree::BuildMailTree(bool create_defaults) {
  root_ = std::make_unique<cMailNode>();
  root_->Caption = kRootCaption;
  root_->Kind = kNodeRoot;
  // The old root and its nodes are gone, so every default pointer is cleared before the scan sets
  // them again.
  std::fill(std::begin(defaults_), std::end(defaults_), nullptr);
  for (const char* name : kDefaultMailboxNames) {
    const std::string path = mail_folder_ + name + kMailboxExtension;
    // Missing default files are made before the scan, so the scan finds them and fills defaults_.
    if (create_defaults && !fs_.Exists(path)) CreateMailboxFile(path);
  }
  ReadDirectory(mail_folder_, root_.get(), true);
  Sort();
  if (!root_->Children.empty()) root_->Expanded = true;
}

void cMailTree::ReadDirectory(const std::string& dir, cMailNode* node, bool top_level) {
  std::vector<platform::DirEntry> entries = fs_.ListDirectory(platform::WithoutTrailingSlash(dir));
  for (const auto& e : entries) {
    // Mailbox files are added in a first pass and folders in a second; Sort orders them later, so
    // the passes only decide insertion order.
    if (e.is_dir || !HasSuffix(e.name, kMailboxExtension)) continue;
    const std::string caption = e.name.substr(0, e.name.size() - 4);
    int kind = kNodeMailbox;
    // Default kinds go only to mailboxes directly in the mail folder; a mailbox named "Inbox"
    // inside a folder stays ordinary.
    if (top_level) {
      for (int k = 0; k < 5; ++k)
        if (caption == kDefaultMailboxNames[k]) kind = k;
    }
    cMailNode* child = AddChild(node, caption, kind);
    if (kind != kNodeMailbox && !defaults_[kind]) defaults_[kind] = child;
  }
  for (const auto& e : entries) {
    if (!e.is_dir || !HasSuffix(e.name, kFolderExtension)) continue;
    cMailNode* child = AddChild(node, e.name.substr(0, e.name.size() - 4), kNodeFolder);
    ReadDirectory(dir + e.name + "/", child, false);
  }
}

cMailNode* cMailTree::DefaultNode(int kind) const {
  if (kind < 0 || kind > 4) return nullptr;
  return defaults_[kind];
}

std::string cMailTree::NodePath(const cMailNode* node) const {
  if (!node) return "";
  std::string path;
  if (node->IsMailbox()) path = node->Caption + kMailboxExtension;
  // Walking up, each folder ancestor adds its directory in front, and the root adds nothing. A
  // mailbox "Work" in folder "Jobs" gives mail_folder + "Jobs" + kFolderExtension + "/Work" +
  // kMailboxExtension. A folder's own path ends in "/".
  for (const cMailNode* n = node; n; n = n->Parent)
    if (n->IsFolder()) path = n->Caption + kFolderExtension + "/" + path;
  return mail_folder_ + path;
}

std::vector<cMailNode*> cMailTree::Nodes() const {
  std::vector<cMailNode*> out;
  std::vector<cMailNode*> stack{root_.get()};
  while (!stack.empty()) {
    cMailNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    // Children are pushed in reverse so they pop in order, which makes the list preorder with
    // siblings in display order.
    for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

bool cMailTree::Contains(const cMailNode* node) const {
  for (cMailNode* n : Nodes())
    if (n == node) return true;
  return false;
}

cMailNode* cMailTree::FindNodeByPath(const std::string& path) const {
  for (cMailNode* n : Nodes())
    if (NodePath(n) == path) return n;
  return nullptr;
}

cMailNode* cMailTree::FolderOf(cMailNode* node) {
  if (!node) return nullptr;
  if (node->IsRoot() || node->IsFolder()) return node;
  return node->Parent;
}

cMailNode* cMailTree::AddChild(cMailNode* parent, const std::string& caption, int kind, int data) {
  auto child = std::make_unique<cMailNode>();
  child->Caption = caption;
  child->Kind = kind;
  child->Parent = parent;
  // A negative data value is stored as 0. The child is appended unsorted, and callers run Sort
  // afterwards.
  child->Data = data < 0 ? 0 : data;
  cMailNode* raw = child.get();
  parent->Children.push_back(std::move(child));
  return raw;
}

void cMailTree::RemoveNode(cMailNode* node) {
  if (!node || !node->Parent) return;
  // Forget the default references held inside the subtree.
  std::vector<cMailNode*> stack{node};
  while (!stack.empty()) {
    cMailNode* n = stack.back();
    stack.pop_back();
    for (auto& d : defaults_)
      if (d == n) d = nullptr;
    for (auto& c : n->Children) stack.push_back(c.get());
  }
  // Erasing the owning unique_ptr destroys the node and its subtree, so node must not be used
  // after this call.
  auto& siblings = node->Parent->Children;
  siblings.erase(
      std::remove_if(siblings.begin(), siblings.end(),
                     [node](const std::unique_ptr<cMailNode>& c) { return c.get() == node; }),
      siblings.end());
}

void cMailTree::SortChildren(cMailNode* node) {
  std::stable_sort(node->Children.begin(), node->Children.end(), DisplayBefore);
  for (auto& c : node->Children) SortChildren(c.get());
}

void cMailTree::Sort() {
  SortChildren(root_.get());
}

void cMailTree::CheckName(const std::string& name) {
  if (name.empty()) throw EFolderError(Translate("Please enter a name."));
  // Names that could escape or split a path are refused: ".", "..", a slash or a NUL byte.
  if (name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw EFolderError(
        Translate("The name \"" + name + "\" cannot be used for a mailbox or folder."));
}

cMailNode* cMailTree::NewMailbox(cMailNode* selected, const std::string& name) {
  CheckName(name);
  cMailNode* parent = FolderOf(selected ? selected : root_.get());
  // The file is made before the node is added, so a throw from the engine leaves the tree as it
  // was.
  CreateMailboxFile(NodePath(parent) + name + kMailboxExtension);
  cMailNode* node = AddChild(parent, name, kNodeMailbox);
  Sort();
  return node;
}

cMailNode* cMailTree::NewFolder(cMailNode* selected, const std::string& name) {
  CheckName(name);
  cMailNode* parent = FolderOf(selected ? selected : root_.get());
  const std::string dir = NodePath(parent) + name + kFolderExtension;
  if (!fs_.CreateDirectory(dir))
    throw EFolderError(Translate("A folder named \"" + name + "\" already exists here."));
  cMailNode* node = AddChild(parent, name, kNodeFolder);
  Sort();
  return node;
}

void cMailTree::RenameFolder(cMailNode* folder, const std::string& new_caption) {
  if (!folder || !folder->IsFolder())
    throw EFolderError(Translate("Only a folder can be renamed here."));
  CheckName(new_caption);
  if (new_caption == folder->Caption) return;
  const std::string parent = NodePath(folder->Parent);
  const std::string from = parent + folder->Caption + kFolderExtension;
  const std::string to = parent + new_caption + kFolderExtension;
  if (fs_.Exists(to))
    throw EFolderError(Translate("A folder named \"" + new_caption + "\" already exists here."));
  try {
    fs_.Rename(from, to);
  } catch (const platform::IoError& e) {
    throw EFolderError(
        Translate("The folder \"" + folder->Caption + "\" could not be renamed: " + e.what()));
  }
  // The trailing slashes make the rebind cover every work file under the folder. The caption
  // changes only after the directory has moved, so a failed rename leaves the node unchanged.
  RebindWorkFiles(from + "/", to + "/");
  folder->Caption = new_caption;
  Sort();
}

void cMailTree::RebindWorkFiles(const std::string& from, const std::string& to) {
  // Errors are swallowed: the change on disk has already happened and is not undone when the work
  // files cannot follow.
  try {
    TQDB engine(fs_, work_folder_);
    engine.RebindWorkFiles(from, to);
  } catch (const EQDBError&) {
  } catch (const platform::IoError&) {
  }
}

void cMailTree::SetAsideWorkFiles(const std::string& mailbox) {
  try {
    TQDB engine(fs_, work_folder_);
    engine.SetAsideWorkFiles(mailbox);
  } catch (const EQDBError&) {
  } catch (const platform::IoError&) {
  }
}

std::string cMailTree::RenamedMailboxPath(const cMailNode* mailbox,
                                          const std::string& new_caption) const {
  return NodePath(mailbox->Parent) + new_caption + kMailboxExtension;
}

void cMailTree::CheckMailboxRename(const cMailNode* mailbox, const std::string& new_caption) const {
  // Only kind kNodeMailbox passes, which excludes the default mailboxes.
  if (!mailbox || mailbox->Kind != kNodeMailbox)
    throw EFolderError(Translate("Only an ordinary mailbox can be renamed."));
  CheckName(new_caption);
  if (new_caption == mailbox->Caption) return;
  if (fs_.Exists(RenamedMailboxPath(mailbox, new_caption)))
    throw EFolderError(Translate("A mailbox named \"" + new_caption + "\" already exists here."));
}

void cMailTree::RenameMailbox(cMailNode* mailbox, const std::string& new_caption) {
  CheckMailboxRename(mailbox, new_caption);
  // CheckMailboxRename returns quietly for an unchanged caption, so that case is ended here before
  // any rename.
  if (new_caption == mailbox->Caption) return;
  const std::string from = NodePath(mailbox), to = RenamedMailboxPath(mailbox, new_caption);
  try {
    fs_.Rename(from, to);
  } catch (const platform::IoError& e) {
    throw EFolderError(
        Translate("The mailbox \"" + mailbox->Caption + "\" could not be renamed: " + e.what()));
  }
  RebindWorkFiles(from, to);
  mailbox->Caption = new_caption;
  Sort();
}

void cMailTree::DeleteMailbox(cMailNode* mailbox) {
  if (!mailbox || !mailbox->IsMailbox() || mailbox->IsDefaultMailbox())
    throw EFolderError(Translate("Only an ordinary mailbox can be deleted."));
  const std::string path = NodePath(mailbox);
  try {
    fs_.Remove(path);
  } catch (const platform::IoError& e) {
    // A file that is already gone is deleted all the same.
    if (fs_.Exists(path))
      throw EFolderError(
          Translate("The mailbox \"" + mailbox->Caption + "\" could not be deleted: " + e.what()));
  }
  SetAsideWorkFiles(path);
  RemoveNode(mailbox);
}

bool cMailTree::DeleteFolder(cMailNode* folder, IDialogs* dialogs) {
  // FolderOf lets a selected mailbox stand for the folder that holds it.
  cMailNode* f = FolderOf(folder);
  if (!f || !f->IsFolder()) throw EFolderError(Translate("Only a folder can be deleted here."));
  const std::string dir = NodePath(f);
  bool mailbox_kept = false;
  std::vector<platform::DirEntry> entries;
  try {
    // An unreadable directory leaves the list empty, and the code goes straight on to removing the
    // directory.
    entries = fs_.ListDirectory(platform::WithoutTrailingSlash(dir));
  } catch (const platform::IoError&) {
  }
  for (const auto& e : entries) {
    // Only mailbox files directly in the folder are removed, and work files are set aside only for
    // a file whose removal did not throw.
    if (e.is_dir || !HasSuffix(e.name, kMailboxExtension)) continue;
    try {
      fs_.Remove(dir + e.name);
      SetAsideWorkFiles(dir + e.name);
    } catch (const platform::IoError&) {
      if (fs_.Exists(dir + e.name)) mailbox_kept = true;
    }
  }
  bool removed = true;
  try {
    fs_.RemoveDirectory(platform::WithoutTrailingSlash(dir));
  } catch (const platform::IoError&) {
    // A directory that is already gone counts as removed.
    removed = !fs_.Exists(platform::WithoutTrailingSlash(dir));
  }
  if (!removed && dialogs)
    dialogs->MessageBox(Translate("Error"), Translate(kFolderNotRemovedText), MsgIcon::kWarning);
  if (mailbox_kept) {
    // Mailboxes that are still on disk stay in the tree: show what is left.
    f->Children.clear();
    ReadDirectory(dir, f, false);
    Sort();
    return false;
  }
  RemoveNode(f);
  return true;
}

cMailNode* cMailTree::MoveTreeNode(cMailNode* node, cMailNode* target) {
  if (!node || !(node->Kind == kNodeMailbox || node->IsFolder()))
    throw EFolderError(Translate("Only an ordinary mailbox or a folder can be moved."));
  cMailNode* dest = FolderOf(target);
  if (!dest) throw EFolderError(Translate("There is no destination to move to."));
  if (dest == node->Parent) throw EFolderError(Translate("The item is already in that folder."));
  // Walking up from the destination refuses a move into the node itself or into any of its
  // descendants.
  for (cMailNode* n = dest; n; n = n->Parent)
    if (n == node) throw EFolderError(Translate("A folder cannot be moved into itself."));
  const std::string ext = node->IsFolder() ? kFolderExtension : kMailboxExtension;
  const std::string from =
      node->IsFolder() ? platform::WithoutTrailingSlash(NodePath(node)) : NodePath(node);
  const std::string to = NodePath(dest) + node->Caption + ext;
  if (fs_.Exists(to))
    throw EFolderError(Translate(std::string(node->IsFolder() ? "A folder" : "A mailbox") +
                                 " named \"" + node->Caption +
                                 "\" already exists in the destination."));
  try {
    fs_.Rename(from, to);
  } catch (const platform::IoError& e) {
    throw EFolderError(Translate("\"" + node->Caption + "\" could not be moved: " + e.what()));
  }
  if (node->IsFolder())
    RebindWorkFiles(from + "/", to + "/");
  else
    RebindWorkFiles(from, to);
  // A new node is made under the destination because the old one is owned by its parent's list.
  // The children move across and get their parent pointers reset, and RemoveNode then frees the
  // old node. Callers must use the returned pointer from here on.
  cMailNode* moved = AddChild(dest, node->Caption, node->Kind, node->Data);
  moved->Children = std::move(node->Children);
  for (auto& c : moved->Children) c->Parent = moved;
  RemoveNode(node);
  Sort();
  return moved;
}

}  // namespace rp
