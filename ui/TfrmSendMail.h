// A send window, "Raven Post - Sending mail": one per account while its
// messages are sent. See TfrmGetMail.h for the shared layout.
#pragma once

#include "ui/TfrmGetMail.h"

namespace rp::ui {

class TfrmSendMail : public TSessionWindowFor<ISendMailView> {
  Q_OBJECT
 public:
  explicit TfrmSendMail(ISessionWindowEvents& events, QWidget* parent = nullptr);

  void SetMessageNumber(const std::string& text) override;

 private:
  QLabel* lblNumber_;
};

}  // namespace rp::ui
