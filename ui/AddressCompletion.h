// Address completion bound to the composer's To, CC and BCC fields: key
// releases in those fields drive a cAddressCompleter, which completes the
// field with the focus 250 ms after the last ordinary key. The composer
// creates one per window, hands it the fields, and gives it the completion
// list once built (StartLoading builds it in slices on the event loop).
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "addressbook/unitAddressCompletion.h"
#include "addressbook/unitcAutoCompleteListLoader.h"

class QLineEdit;

namespace rp::ui {

// The completion trigger's view of a Qt key.
TCompletionKey CompletionKeyOf(int qt_key);

class AddressFieldCompleter : public QObject, public IAddressFieldView {
  Q_OBJECT
 public:
  AddressFieldCompleter(platform::EventPump& pump, std::vector<QLineEdit*> fields,
                        QObject* parent = nullptr);
  ~AddressFieldCompleter() override;

  // Builds the completion list from the address book without holding up
  // the window; completion works once it is ready.
  void StartLoading(cSettingsFiles& settings);
  cAddressCompleter& completer() { return completer_; }

  bool FocusedAddressText(std::string& text) const override;
  void SetFocusedAddressText(const cCompletedField& field) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* focusedField() const;

  platform::EventPump& pump_;
  std::vector<QPointer<QLineEdit>> fields_;
  cAddressCompleter completer_;
  std::unique_ptr<cCompletionListLoader> loader_;
};

}  // namespace rp::ui
