#include "ui/SpellChecker.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <map>

#ifdef RP_HAVE_ENCHANT
#include <enchant.h>
#endif

namespace rp::ui {

// ---- Speller --------------------------------------------------------------------------

#ifdef RP_HAVE_ENCHANT
namespace {
// One broker for the program: it loads the providers once.
EnchantBroker* Broker() {
  static EnchantBroker* broker = enchant_broker_init();
  return broker;
}

// Dictionaries stay loaded for the run once a window asked for them:
// loading one takes longer than opening the window that wants it.
std::map<QString, EnchantDict*>& LoadedDicts() {
  static std::map<QString, EnchantDict*> loaded;
  return loaded;
}

EnchantDict* SharedDict(const QString& tag) {
  auto& loaded = LoadedDicts();
  auto it = loaded.find(tag);
  if (it != loaded.end()) return it->second;
  EnchantDict* dict = enchant_broker_request_dict(Broker(), tag.toUtf8().constData());
  if (dict) loaded[tag] = dict;
  return dict;
}

QStringList& KnownLanguages() {
  static QStringList tags;
  return tags;
}
bool& Listed() {
  static bool listed = false;
  return listed;
}
}  // namespace

namespace {
// Raised whenever a word goes into a personal word list, which changes the
// answers every window has kept.
int& WordListChanges() {
  static int changes = 0;
  return changes;
}
}  // namespace

struct Speller::Impl {
  EnchantDict* dict = nullptr;  // shared, never freed here
  // The answers for the words this speller was asked about: a paragraph
  // is checked again at every key typed into it, and the same words come
  // back all over a text. Valid while changes is WordListChanges().
  QHash<QString, bool> known;
  int changes = 0;
};

Speller::Speller() : d_(std::make_unique<Impl>()) {}
Speller::~Speller() = default;

QStringList Speller::Languages() {
  if (!Listed()) RefreshLanguages();
  return KnownLanguages();
}

bool Speller::LanguagesListed() {
  return Listed();
}

bool Speller::Loaded(const QString& tag) {
  return LoadedDicts().count(tag) != 0;
}

void Speller::RefreshLanguages() {
  Listed() = true;
  QStringList& tags = KnownLanguages();
  tags.clear();
  if (!Broker()) return;
  enchant_broker_list_dicts(
      Broker(),
      [](const char* tag, const char*, const char*, const char*, void* data) {
        auto* list = static_cast<QStringList*>(data);
        const QString t = QString::fromUtf8(tag);
        if (!list->contains(t)) list->append(t);
      },
      &tags);
  tags.sort();
}

bool Speller::setLanguage(const QString& tag) {
  d_->dict = nullptr;
  d_->known.clear();
  language_.clear();
  if (!Broker() || tag.isEmpty()) return false;
  d_->dict = SharedDict(tag);
  if (d_->dict) language_ = tag;
  return d_->dict != nullptr;
}

bool Speller::ready() const {
  return d_->dict != nullptr;
}

bool Speller::check(const QString& word) const {
  if (!d_->dict) return true;
  bool letter = false;
  for (QChar c : word)
    if (c.isLetter()) letter = true;
  if (!letter) return true;
  if (d_->changes != WordListChanges()) {
    d_->known.clear();
    d_->changes = WordListChanges();
  }
  if (const auto it = d_->known.constFind(word); it != d_->known.constEnd()) return *it;
  const QByteArray w = word.toUtf8();
  const bool right = enchant_dict_check(d_->dict, w.constData(), w.size()) == 0;
  // Bounded: a huge text of distinct words starts the list afresh.
  if (d_->known.size() >= 20000) d_->known.clear();
  d_->known.insert(word, right);
  return right;
}

QStringList Speller::suggest(const QString& word) const {
  QStringList out;
  if (!d_->dict) return out;
  const QByteArray w = word.toUtf8();
  size_t n = 0;
  char** list = enchant_dict_suggest(d_->dict, w.constData(), w.size(), &n);
  for (size_t i = 0; i < n; ++i) out << QString::fromUtf8(list[i]);
  if (list) enchant_dict_free_string_list(d_->dict, list);
  return out;
}

void Speller::add(const QString& word) {
  if (!d_->dict) return;
  const QByteArray w = word.toUtf8();
  enchant_dict_add(d_->dict, w.constData(), w.size());
  ++WordListChanges();
}
#else
struct Speller::Impl {};
Speller::Speller() : d_(std::make_unique<Impl>()) {}
Speller::~Speller() = default;
QStringList Speller::Languages() {
  return {};
}
void Speller::RefreshLanguages() {}
bool Speller::LanguagesListed() {
  return true;
}
bool Speller::Loaded(const QString&) {
  return false;
}
bool Speller::setLanguage(const QString&) {
  return false;
}
bool Speller::ready() const {
  return false;
}
bool Speller::check(const QString&) const {
  return true;
}
QStringList Speller::suggest(const QString&) const {
  return {};
}
void Speller::add(const QString&) {}
#endif

// ---- SpellHighlighter --------------------------------------------------------------------

SpellHighlighter::SpellHighlighter(QPlainTextEdit* editor, Speller& speller)
    : QSyntaxHighlighter(editor->document()), editor_(editor), speller_(speller) {
  connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkVisible(); });
  connect(editor, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
    if (dy == 0) checkVisible();
  });
}

void SpellHighlighter::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Switching off takes every mark away at once; switching on checks what
  // is on screen.
  if (!enabled_) {
    QScopedValueRollback<bool> marking(marking_, true);
    rehighlight();
  } else {
    recheck();
  }
}

void SpellHighlighter::recheck() {
  // Every paragraph counts as unchecked again; those on screen are checked
  // now, the rest when they come into view.
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    if (b.userState() == kChecked) b.setUserState(kUnchecked);
  if (!editor_) return;
  QScopedValueRollback<bool> marking(marking_, true);
  for (QTextBlock b = firstOnScreen(); b.isValid() && nearScreen(b.blockNumber()); b = b.next())
    rehighlightBlock(b);
  // Blocks that were underlined but are off screen lose their marks when
  // they are checked again on the way into view.
}

QTextBlock SpellHighlighter::firstOnScreen() const {
  if (!editor_) return {};
  return document()->findBlockByNumber(std::max(0, editor_->verticalScrollBar()->value() - 2));
}

bool SpellHighlighter::nearScreen(int block_number) const {
  if (!editor_) return false;
  // The editor scrolls by paragraphs: its scroll bar's value is the number
  // of the paragraph at the top.
  const int first = editor_->verticalScrollBar()->value();
  const int line = std::max(1, editor_->fontMetrics().lineSpacing());
  const int rows = editor_->viewport()->height() / line + 2;
  return block_number >= first - 2 && block_number <= first + rows;
}

void SpellHighlighter::checkVisible() {
  // Without a dictionary nothing gets checked, and a paragraph checked
  // here reports a change that would come back here.
  if (!editor_ || !enabled_ || !speller_.ready() || marking_) return;
  QScopedValueRollback<bool> marking(marking_, true);
  for (QTextBlock b = firstOnScreen(); b.isValid() && nearScreen(b.blockNumber()); b = b.next())
    if (b.userState() != kChecked) rehighlightBlock(b);
}

void SpellHighlighter::highlightBlock(const QString& text) {
  if (!enabled_ || !speller_.ready() || !nearScreen(currentBlock().blockNumber())) {
    setCurrentBlockState(kUnchecked);
    return;
  }
  setCurrentBlockState(kChecked);
  QTextCharFormat bad;
  bad.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  bad.setUnderlineColor(QColor(0xd0, 0x20, 0x20));
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  int start = 0;
  while (words.toNextBoundary() != -1) {
    const int end = words.position();
    if (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
      const QString word = text.mid(start, end - start);
      if (!speller_.check(word)) setFormat(start, end - start, bad);
    }
    start = end;
  }
}

QString SpellHighlighter::misspeltWordAt(int position, int* start) const {
  if (!enabled_ || !speller_.ready()) return {};
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) return {};
  const QString text = block.text();
  const int at = position - block.position();
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  int from = 0;
  while (words.toNextBoundary() != -1) {
    const int end = words.position();
    if ((words.boundaryReasons() & QTextBoundaryFinder::EndOfItem) && at >= from && at <= end) {
      const QString word = text.mid(from, end - from);
      if (speller_.check(word)) return {};
      if (start) *start = block.position() + from;
      return word;
    }
    from = end;
  }
  return {};
}

}  // namespace rp::ui
