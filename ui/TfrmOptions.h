// TfrmOptions: the options window. The pages and controls are built from
// the logic's control list; every decision is cOptionsWindowLogic's.
#pragma once

#include <QDialog>
#include <map>
#include <memory>

#include "shell/unitOptionsWindow.h"

class QTabWidget;

namespace rp::ui {

class TfrmOptions : public QDialog, public IOptionsView {
  Q_OBJECT
 public:
  TfrmOptions(cSettingsFiles& settings, platform::SoundPlayer& sound, QWidget* parent = nullptr);
  ~TfrmOptions() override;

  // Shows the window modally; on OK stores the options and answers what to
  // apply, nullopt on Cancel.
  std::optional<cOptionsApplied> Run();

  QTabWidget* pages() const { return pages_; }

  // IOptionsView
  void ShowPage(int index) override;
  void SetChecked(const std::string& control, bool on) override;
  bool Checked(const std::string& control) const override;
  void SetText(const std::string& control, const std::string& text) override;
  std::string Text(const std::string& control) const override;
  void SetNumber(const std::string& control, int value) override;
  int Number(const std::string& control) const override;
  void SetChoice(const std::string& control, int index) override;
  int Choice(const std::string& control) const override;
  void SetEnabled(const std::string& control, bool enabled) override;
  void ShowFont(const std::string& control, const cFontSetting& font,
                const std::string& text) override;
  bool AskFont(cFontSetting& font) override;
  std::optional<std::string> AskExistingFile(const std::string& filter,
                                             const std::string& default_ext) override;

 private:
  template <class W>
  W* find(const std::string& name) const;

  QTabWidget* pages_;
  std::unique_ptr<cOptionsWindowLogic> logic_;
};

}  // namespace rp::ui
