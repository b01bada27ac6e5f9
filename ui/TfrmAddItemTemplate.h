// The common one-line prompt: a picture, a bold title, a description, one
// edit box, "&OK" (default, enabled only while the box is not empty) and
// "&Cancel". Prompts that ask for one name or password derive from it.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace rp::ui {

class TfrmAddItemTemplate : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAddItemTemplate(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setDescription(const QString& text);
  void setPicture(const QIcon& icon);
  QString text() const;
  void setText(const QString& text);

  QLineEdit* edit() const { return edtItem_; }
  QPushButton* okButton() const { return btnOK_; }

  // Shows the prompt modally; on "&OK" puts the entered text (UTF-8) into
  // text and answers true.
  bool askText(std::string& text);

 protected:
  // Derived prompts add their own rows here, between description and buttons.
  QVBoxLayout* contentLayout() const { return content_; }
  // Makes the edit box a password box: at most 255 characters, shown as "*".
  void makePasswordBox();
  // Called when the edit box changes; the default enables OK when not empty.
  virtual void updateOkEnabled();

 private:
  QLabel* imgPicture_;
  QLabel* lblTitle_;
  QLabel* lblDescription_;
  QLineEdit* edtItem_;
  QPushButton* btnOK_;
  QPushButton* btnCancel_;
  QVBoxLayout* content_;
};

}  // namespace rp::ui
