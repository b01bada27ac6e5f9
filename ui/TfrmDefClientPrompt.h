// The question whether to become the default mail client.
#pragma once

#include <QDialog>

#include "shell/unitDefClientPrompt.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace rp::ui {

class TfrmDefClientPrompt : public QDialog {
  Q_OBJECT
 public:
  TfrmDefClientPrompt(const cDefClientPromptTexts& texts, QWidget* parent = nullptr);
  bool dontAskAgain() const;

 private:
  QCheckBox* chkDontAsk_;
};

// The view the start-up check asks through: the window above, modal.
class QtDefClientPromptView : public IDefClientPromptView {
 public:
  bool Ask(const cDefClientPromptTexts& texts, bool* dont_ask_again) override;
};

}  // namespace rp::ui
