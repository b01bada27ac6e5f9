// The search index: a disposable cache that tells a search which messages
// of a mailbox may hold a text, so that only those are read.
//
// It lives in the user's cache folder ($XDG_CACHE_HOME/ravenpost/, or
// ~/.cache/ravenpost/), one subfolder per mail folder, readable by the user
// only; nothing is added to the home folder, the mail folder or a mailbox.
// Each mailbox has one entry file: the mailbox's path and file identity
// (device, inode, size, modification time) when it was indexed, its keys in
// storage order, and for each trigram (three bytes of the text with A to Z
// folded) the messages and fields whose text holds it. A criteria of three
// bytes or more narrows the candidates to the messages holding all its
// trigrams in one checked field; shorter ones make every message a
// candidate. The caller still tests the criteria on the stored text, so
// the index only ever saves reading, never changes a result.
//
// The index may be deleted at any time, even during a search: the next
// search is only slower. An entry whose mailbox changed since (another
// identity) is ignored and written anew by the next full read. A damaged,
// truncated or foreign-version entry file is removed and rebuilt the same
// way. Entries are written with AtomicWriteFile, one writer at a time by an
// advisory lock on the subfolder's "lock" file (not the home folder's
// lock); a writer that finds the lock taken simply leaves the entry
// unwritten. Password-protected mailboxes are never given to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace rp {

struct cSearchSettings;

// $XDG_CACHE_HOME/ravenpost/ (or $HOME/.cache/ravenpost/), with a trailing
// "/". Not created here.
std::string DefaultSearchCacheFolder();

// The texts of one mailbox's messages, gathered while the mailbox is read
// whole, for writing its entry.
class cSearchIndexBuilder {
 public:
  cSearchIndexBuilder();
  // The next message in storage order: its key and the three fields.
  void Add(const std::string& key, std::string_view subject, std::string_view from,
           std::string_view body);
  size_t Count() const { return keys_.size(); }

 private:
  friend class cSearchIndex;
  void AddField(uint32_t message, uint32_t field, std::string_view text);
  // The pairs ordered by trigram, each trigram's values ascending.
  void SortPairs();
  std::vector<std::string> keys_;
  // trigram << 32 | message * 4 + field, one per distinct trigram of a
  // field, in the order added (so values ascend within each trigram).
  std::vector<uint64_t> pairs_;
  std::vector<uint64_t> bits_;  // scratch: the trigrams seen in one field
  std::vector<uint32_t> seen_;  // scratch: the same, as a list
};

// A loaded entry of one mailbox.
class cSearchIndexEntry {
 public:
  size_t Count() const { return keys_.size(); }
  const std::string& Key(size_t i) const { return keys_[i]; }
  // The storage positions of the messages that may hold s.Criteria in a
  // checked field, ascending. Throws std::runtime_error when a posting
  // list turns out damaged.
  std::vector<uint32_t> Candidates(const cSearchSettings& s) const;

 private:
  friend class cSearchIndex;
  struct Dir {
    uint32_t trigram, offset, length, hash;
  };
  std::vector<uint32_t> Messages(uint32_t trigram, uint32_t field) const;
  std::string bytes_;
  std::unique_ptr<platform::FileView> view_;
  std::string_view data_;
  std::vector<std::string> keys_;
  std::vector<Dir> dir_;
  size_t postings_at_ = 0;
};

class cSearchIndex {
 public:
  // cache_folder: DefaultSearchCacheFolder() (tests: a folder of their
  // own); mail_folder: the mail folder whose mailboxes it serves.
  cSearchIndex(platform::FileSystem& fs, std::string cache_folder, std::string mail_folder);

  // The subfolder of this mail folder, with a trailing "/".
  const std::string& Folder() const { return folder_; }
  // The entry file of a mailbox.
  std::string EntryPath(const std::string& mailbox) const;

  // The entry of mailbox when one exists for exactly this identity; nullptr
  // when there is none, it is stale, or it is damaged (then it is removed).
  std::unique_ptr<cSearchIndexEntry> Load(const std::string& mailbox,
                                          const platform::FileSystem::Identity& id);
  // Writes the entry of mailbox, read whole while it had identity id.
  // Answers false, writing nothing, when another writer holds the lock or
  // the cache cannot be written (the index is a convenience: no error).
  // The builder's gathered text is used up.
  bool Store(const std::string& mailbox, const platform::FileSystem::Identity& id,
             cSearchIndexBuilder& b);

  struct cStatus {
    int mailboxes = 0;   // entry files
    int messages = 0;    // messages they hold
    int stale = 0;       // entries whose mailbox changed or is gone, or damaged ones
    uint64_t bytes = 0;  // size of the subfolder's files
  };
  cStatus Status();
  // Removes every entry of this mail folder (and the subfolder). Throws
  // platform::IoError when a file cannot be removed or another writer holds
  // the lock.
  void Drop();

 private:
  // Takes the writer lock (nullptr when another writer holds it). Creates
  // the folders on the way, user-only.
  std::unique_ptr<platform::File> Lock();
  // The identity, mailbox path and message count of an entry whose first
  // bytes are data and whose file is total bytes long; false when it is not
  // an entry of this version or its length is wrong.
  bool ReadHeader(std::string_view data, uint64_t total, platform::FileSystem::Identity* id,
                  std::string* path, uint32_t* count) const;

  platform::FileSystem& fs_;
  std::string cache_folder_;
  std::string folder_;
};

}  // namespace rp
