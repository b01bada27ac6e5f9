/*
 * Connects Qt line edits to a cAddressCompleter. An event filter on each field turns key releases
 * into TCompletionKey values and passes them to the completer. The completer reads and writes the
 * focused field through FocusedAddressText and SetFocusedAddressText. StartLoading creates a
 * loader whose callback gives the finished list to the completer. Fields are held as QPointer, so
 * a field that has been destroyed reads as null and is skipped.
 */
#include "ui/AddressCompletion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "ui/QtText.h"

namespace rp::ui {

// Return and Enter both map to kEnter, and Alt and AltGr to kAlt; any key not listed, letters
// included, is kOrdinary.
TCompletionKey CompletionKeyOf(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Backspace:
      return TCompletionKey::kBackspace;
    case Qt::Key_Clear:
      return TCompletionKey::kClear;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return TCompletionKey::kEnter;
    case Qt::Key_Shift:
      return TCompletionKey::kShift;
    case Qt::Key_Control:
      return TCompletionKey::kCtrl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return TCompletionKey::kAlt;
    case Qt::Key_CapsLock:
      return TCompletionKey::kCapsLock;
    case Qt::Key_Home:
      return TCompletionKey::kHome;
    case Qt::Key_Left:
      return TCompletionKey::kLeft;
    case Qt::Key_Up:
      return TCompletionKey::kUp;
    case Qt::Key_Right:
      return TCompletionKey::kRight;
    case Qt::Key_Down:
      return TCompletionKey::kDown;
    case Qt::Key_Delete:
      return TCompletionKey::kDelete;
    default:
      return TCompletionKey::kOrdinary;
  }
}

AddressFieldCompleter::AddressFieldCompleter(platform::EventPump& pump,
                                             std::vector<QLineEdit*> fields, QObject* parent)
    : QObject(parent), pump_(pump), completer_(pump, *this) {
  for (QLineEdit* f : fields) {
    fields_.emplace_back(f);
    f->installEventFilter(this);
  }
}

AddressFieldCompleter::~AddressFieldCompleter() = default;

void AddressFieldCompleter::StartLoading(cSettingsFiles& settings) {
  // Assigning a new loader destroys any earlier one; the callback captures this, and the loader
  // lives in loader_, so it is destroyed with this object.
  loader_ = std::make_unique<cCompletionListLoader>(
      settings, pump_,
      [this](std::vector<std::string> list) { completer_.SetList(std::move(list)); });
  loader_->Start();
}

QLineEdit* AddressFieldCompleter::focusedField() const {
  QWidget* focus = QApplication::focusWidget();
  // A field counts only while it holds the application focus; null entries never match.
  for (const auto& f : fields_)
    if (f && f == focus) return f;
  return nullptr;
}

bool AddressFieldCompleter::FocusedAddressText(std::string& text) const {
  QLineEdit* f = focusedField();
  if (!f) return false;
  text = S(f->text());
  return true;
}

void AddressFieldCompleter::SetFocusedAddressText(const cCompletedField& field) {
  QLineEdit* f = focusedField();
  if (!f) return;
  // Byte offsets into UTF-8 become positions in the field's text.
  const int start = QString::fromUtf8(field.text.data(), static_cast<int>(field.sel_start)).size();
  const int length =
      QString::fromUtf8(field.text.data() + field.sel_start, static_cast<int>(field.sel_length))
          .size();
  // setText comes first because it resets the selection that setSelection then sets.
  f->setText(Q(field.text));
  f->setSelection(start, length);
}

bool AddressFieldCompleter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    for (const auto& f : fields_)
      if (f == watched) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        // Auto-repeats pass only for ordinary keys, so holding Backspace or an arrow sends just
        // its final release.
        if (!ke->isAutoRepeat() || CompletionKeyOf(ke->key()) == TCompletionKey::kOrdinary)
          completer_.KeyReleased(CompletionKeyOf(ke->key()));
      }
  }
  // The event is never consumed, so the field still handles the key itself.
  return QObject::eventFilter(watched, event);
}

}  // namespace rp::ui
