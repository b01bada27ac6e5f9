// TfrmContactProperties: every field of one contact on five pages. OK takes
// the fields into the record (one-line texts cut to 255 bytes, the notes
// whole); the name cannot be changed here.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "addressbook/unitCContact.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace rp::ui {

class TfrmContactProperties : public QDialog {
  Q_OBJECT
 public:
  TfrmContactProperties(const cContact& contact, const std::vector<std::string>& accounts,
                        const std::vector<std::string>& signatures, QWidget* parent = nullptr);

  // The record as the fields stand.
  cContact contact() const;
  QTabWidget* pages() const { return pages_; }

  // Asked by the "Send mail" buttons (none: they stay disabled) and "Visit
  // Home Page".
  std::function<void(const std::string& address)> SendMailTo;
  std::function<void(const std::string& url)> OpenUrl;

  // Shows the window modally; on OK puts the fields into contact.
  static bool Edit(QWidget* parent, cContact& contact, const std::vector<std::string>& accounts,
                   const std::vector<std::string>& signatures,
                   std::function<void(const std::string&)> send_mail,
                   std::function<void(const std::string&)> open_url);

 private:
  QLineEdit* line(const char* name, const std::string& value);
  void updateButtons();

  cContact base_;
  QTabWidget* pages_;
  std::map<std::string, QLineEdit*> edits_;  // by field key
  QCheckBox* chkShowOnContactPane_;
  QComboBox* cboGender_;
  QComboBox* cboUseAccount_;
  QComboBox* cboUseSignature_;
  QPlainTextEdit* memNotes_;
  QPushButton* btnSendMail_;
  QPushButton* btnSendMailSecondary_;
  QPushButton* btnVisitHomePage_;
};

}  // namespace rp::ui
