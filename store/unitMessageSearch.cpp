#include "store/unitMessageSearch.h"

#include <algorithm>
#include <cstring>

#include "store/unitFoldersSupport.h"
#include "store/unitSearchIndex.h"

namespace rp {
namespace {

unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool EndsWithLowerRvm(const std::string& name) {
  const std::string ext = kMailboxExtension;
  if (name.size() < ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (Lower(static_cast<unsigned char>(name[name.size() - ext.size() + i])) !=
        static_cast<unsigned char>(ext[i]))
      return false;
  return true;
}

bool EndsWithExact(const std::string& name, const std::string& ext) {
  return name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

void Walk(platform::FileSystem& fs, const std::string& dir, std::vector<std::string>& out) {
  std::vector<platform::DirEntry> entries;
  try {
    entries = fs.ListDirectory(platform::WithoutTrailingSlash(dir));
  } catch (const platform::IoError&) {
    return;
  }
  for (const auto& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    if (e.is_dir) {
      if (EndsWithExact(e.name, kFolderExtension)) Walk(fs, dir + e.name + "/", out);
    } else if (EndsWithLowerRvm(e.name)) {
      out.push_back(dir + e.name);
    }
  }
}

// An event pump that runs nothing: the search lets events run between
// messages itself, never from inside an engine's operation.
class QuietPump : public platform::EventPump {
 public:
  void ProcessPendingEvents() override {}
  TimerId SingleShot(int, std::function<void()>) override { return 0; }
  void Cancel(TimerId) override {}
};
QuietPump g_quiet;

// Thrown from the password handler to give up on a protected mailbox.
struct NoPassword {};

}  // namespace

std::string FoldAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
  return out;
}

bool ContainsCriteria(std::string_view text, std::string_view criteria, bool case_sensitive) {
  if (criteria.empty()) return true;
  if (criteria.size() > text.size()) return false;
  if (case_sensitive) return text.find(criteria) != std::string_view::npos;
  const auto eq = [](char a, char b) {
    return Lower(static_cast<unsigned char>(a)) == Lower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), criteria.begin(), criteria.end(), eq) != text.end();
}

std::string JoinBody(const std::vector<std::string>& body) {
  std::string out;
  size_t n = 0;
  for (const auto& l : body) n += l.size() + 2;
  out.reserve(n);
  for (size_t i = 0; i < body.size(); ++i) {
    if (i) out += "\r\n";
    out += body[i];
  }
  return out;
}

bool MessageMatches(const cDA3Message& msg, const cSearchSettings& s) {
  if (s.InSubject && ContainsCriteria(msg.Subject, s.Criteria, s.CaseSensitive)) return true;
  if (s.InAuthor && ContainsCriteria(msg.From, s.Criteria, s.CaseSensitive)) return true;
  return s.InBody && ContainsCriteria(JoinBody(msg.Body), s.Criteria, s.CaseSensitive);
}

std::vector<std::string> SearchWalk(platform::FileSystem& fs, const std::string& dir) {
  std::vector<std::string> out;
  Walk(fs, platform::WithTrailingSlash(dir), out);
  return out;
}

cMessageSearch::cMessageSearch(platform::FileSystem& fs, std::string work_folder)
    : fs_(fs), work_folder_(std::move(work_folder)) {}

cMessageSearch::~cMessageSearch() = default;

bool cMessageSearch::StillReadable(const std::string& path) const {
  return !stop_ && (!MayRead || MayRead(path));
}

bool cMessageSearch::YieldAndCheck(const std::string& path, int& since_yield) {
  if (++since_yield < YieldEvery) return !stop_;
  since_yield = 0;
  if (Yield) Yield();
  return StillReadable(path);
}

void cMessageSearch::Report(const std::string& path, const std::string& key, const cDA3Message& m) {
  if (!OnHit) return;
  cSearchHit h;
  h.Path = path;
  h.Key = key;
  h.Subject = m.Subject;
  h.From = m.From;
  h.Date = m.Date;
  OnHit(h);
}

TSearchSkip cMessageSearch::SearchMailbox(const std::string& path, const cSearchSettings& s) {
  if (!StillReadable(path)) return stop_ ? TSearchSkip::kInterrupted : TSearchSkip::kMissing;
  if (TQDB* shared = SharedEngine ? SharedEngine(path) : nullptr)
    return SearchShared(path, shared, s);
  return SearchOwn(path, s);
}

// The engine belongs to someone else (the current mailbox, or one a fetch
// files into). Its keys are taken once; each is looked up again before it
// is read, since a fetch may add or a command remove messages whenever
// events run. After each yield the engine is asked for anew: when the
// mailbox is no longer open under the same engine it is not read further.
TSearchSkip cMessageSearch::SearchShared(const std::string& path, TQDB* engine,
                                         const cSearchSettings& s) {
  std::vector<std::string> keys;
  try {
    engine->GetKeys(keys);
  } catch (const EQDBError&) {
    return TSearchSkip::kUnreadable;
  }
  int since_yield = 0;
  cDA3Message m;
  std::string item;
  for (const auto& key : keys) {
    if (!YieldAndCheck(path, since_yield)) return TSearchSkip::kInterrupted;
    if (since_yield == 0 && (!SharedEngine || SharedEngine(path) != engine))
      return TSearchSkip::kInterrupted;
    try {
      if (!engine->FindKey(key)) continue;
      engine->GetItem(item);
      MessageFromStream(item, s.InBody, m);
    } catch (const std::exception&) {
      continue;  // an item that cannot be read is no result
    }
    if (MessageMatches(m, s)) Report(path, key, m);
  }
  return TSearchSkip::kNone;
}

TSearchSkip cMessageSearch::SearchOwn(const std::string& path, const cSearchSettings& s) {
  platform::FileSystem::Identity before;
  if (!fs_.FileIdentity(path, &before)) return TSearchSkip::kMissing;
  TQDB engine(&fs_, work_folder_);
  engine.SetEventPump(&g_quiet);
  engine.SetReadOnly(true);  // reads the file in place; writes nothing
  bool is_protected = false;
  engine.OnDemandPassword = [&](std::string& pw) {
    is_protected = true;
    if (!Password || !Password(path, pw)) throw NoPassword{};
  };
  try {
    engine.SetFileName(path);
  } catch (const NoPassword&) {
    return TSearchSkip::kPassword;
  } catch (const EQDBInvalidPW&) {
    return TSearchSkip::kPassword;
  } catch (const std::exception&) {
    return is_protected ? TSearchSkip::kPassword
                        : (fs_.Exists(path) ? TSearchSkip::kUnreadable : TSearchSkip::kMissing);
  }
  engine.OnDemandPassword = nullptr;
  // The password handler may have let events run.
  if (!StillReadable(path)) return TSearchSkip::kInterrupted;

  // A protected mailbox's text never goes into the cache.
  cSearchIndex* index = is_protected ? nullptr : Index;
  platform::FileSystem::Identity opened;
  const bool same_file = fs_.FileIdentity(path, &opened) && opened == before;
  int since_yield = 0;
  cDA3Message m;
  std::string item;

  if (index && same_file) {
    std::unique_ptr<cSearchIndexEntry> entry = index->Load(path, before);
    if (entry && entry->Count() == static_cast<size_t>(engine.Count())) {
      std::vector<uint32_t> candidates;
      bool usable = true;
      try {
        candidates = entry->Candidates(s);
      } catch (const std::exception&) {
        usable = false;  // a damaged list: the mailbox is read whole below
        try {
          fs_.Remove(index->EntryPath(path));
        } catch (const platform::IoError&) {
        }
      }
      if (usable) {
        for (uint32_t pos : candidates) {
          if (!YieldAndCheck(path, since_yield)) return TSearchSkip::kInterrupted;
          const std::string& key = entry->Key(pos);
          try {
            if (!engine.FindKey(key)) continue;
            engine.GetItem(item);
            MessageFromStream(item, s.InBody, m);
          } catch (const std::exception&) {
            continue;
          }
          if (MessageMatches(m, s)) Report(path, key, m);
        }
        return TSearchSkip::kNone;
      }
    }
  }

  // The whole mailbox, in storage order; its entry is written on the way
  // when an index is used and the file stayed the same meanwhile.
  std::unique_ptr<cSearchIndexBuilder> builder;
  if (index && same_file) builder = std::make_unique<cSearchIndexBuilder>();
  const bool bodies = s.InBody || builder;
  std::string body;
  const int count = engine.Count();
  for (int i = 0; i < count; ++i) {
    if (!YieldAndCheck(path, since_yield)) return TSearchSkip::kInterrupted;
    std::string key;
    try {
      engine.GoToItem(i);
      key = engine.Key();
      engine.GetItem(item);
      MessageFromStream(item, bodies, m);
    } catch (const std::exception&) {
      builder.reset();  // an entry must cover every message
      continue;
    }
    if (builder) {
      body = JoinBody(m.Body);
      builder->Add(key, m.Subject, m.From, body);
    }
    if (MessageMatches(m, s)) Report(path, key, m);
  }
  if (builder) {
    platform::FileSystem::Identity after;
    if (fs_.FileIdentity(path, &after) && after == before) index->Store(path, before, *builder);
  }
  return TSearchSkip::kNone;
}

TSearchSkip cMessageSearch::IndexMailbox(const std::string& path) {
  if (!StillReadable(path)) return stop_ ? TSearchSkip::kInterrupted : TSearchSkip::kMissing;
  if (SharedEngine && SharedEngine(path)) return TSearchSkip::kInterrupted;
  cSearchSettings none;
  none.InSubject = false;  // no field: nothing matches, every message is read
  return SearchOwn(path, none);
}

std::vector<std::string> cMessageSearch::SearchFolder(const std::string& dir,
                                                      const cSearchSettings& s) {
  skipped_.clear();
  std::vector<std::string> skipped;
  for (const std::string& path : SearchWalk(fs_, dir)) {
    if (stop_) break;
    const TSearchSkip why = SearchMailbox(path, s);
    if (why != TSearchSkip::kNone) {
      skipped.push_back(path);
      skipped_.emplace_back(path, why);
    }
    if (Yield && !stop_) Yield();
  }
  return skipped;
}

}  // namespace rp
