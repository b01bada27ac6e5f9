// Spell checking as the user types, through the desktop's Enchant library
// and the dictionaries the system has installed. Without Enchant at build
// time there are no dictionaries and nothing is underlined.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <memory>

class QPlainTextEdit;

namespace rp::ui {

// One dictionary of the system's.
class Speller {
 public:
  Speller();
  ~Speller();
  Speller(const Speller&) = delete;
  Speller& operator=(const Speller&) = delete;

  // The installed dictionaries ("en_US", "de_DE", ...), sorted, as last
  // listed (once per run unless refreshed).
  static QStringList Languages();
  // Lists the installed dictionaries again.
  static void RefreshLanguages();
  // Whether the dictionaries have been listed in this run, and whether one
  // has been loaded: both then cost next to nothing.
  static bool LanguagesListed();
  static bool Loaded(const QString& tag);
  // Loads a dictionary; false (and no dictionary) when it is not installed.
  bool setLanguage(const QString& tag);
  QString language() const { return language_; }
  bool ready() const;

  // Words are checked as they stand; one with no letter is always right.
  bool check(const QString& word) const;
  QStringList suggest(const QString& word) const;
  // Adds the word to the user's personal word list for this language.
  void add(const QString& word);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  QString language_;
};

// Underlines misspelt words in an editor. Only the paragraphs on screen
// (and those the user edits) are checked, so a body of megabytes stays
// quick to type in; paragraphs scrolled into view are checked then.
class SpellHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  SpellHighlighter(QPlainTextEdit* editor, Speller& speller);
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  // Checks the paragraphs on screen again (after a change of language).
  void recheck();
  // The misspelt word at a document position, or empty (start: where it
  // begins).
  QString misspeltWordAt(int position, int* start) const;
  // True while the underliner itself redraws marks: the document reports
  // a change then, though its text stays as it was.
  bool marking() const { return marking_; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  enum : int { kUnchecked = -2, kChecked = 1 };
  void checkVisible();
  bool nearScreen(int block_number) const;
  QTextBlock firstOnScreen() const;

  QPointer<QPlainTextEdit> editor_;
  Speller& speller_;
  bool enabled_ = true;
  bool marking_ = false;
};

}  // namespace rp::ui
