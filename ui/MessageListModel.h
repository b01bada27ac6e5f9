// The message list's item model: a view of cMessageList, one row per
// message, never one widget item per row, so that a mailbox of 100,000
// messages lists and scrolls quickly.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>

#include "mainwindow/unitMessageList.h"

namespace rp::ui {

// Icons of the list's rows and the folder tree, from the icon theme with
// Qt's standard icons behind them.
QIcon RowIcon(int icon);
QIcon NodeIcon(int kind);
QIcon ThemeIcon(const char* name, int standard_pixmap);
// The theme's one-colour ("-symbolic") form of name when it has one, else
// ThemeIcon. Toolbars and the tree use these: one consistent line style.
QIcon SymbolicIcon(const char* name, int standard_pixmap);
// icon with a Disabled form that plainly looks disabled (faded and grey),
// whatever the theme draws, at the sizes given.
QIcon WithDisabledLook(const QIcon& icon, std::initializer_list<int> sizes);

class MessageListModel : public QAbstractTableModel, private cMessageList::Observer {
  Q_OBJECT
 public:
  explicit MessageListModel(cMessageList& list, QObject* parent = nullptr);
  ~MessageListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

  // The list's font; unread rows show it in bold.
  void setBaseFont(const QFont& font);
  // The key of a row (the hidden column).
  std::string keyOf(int row) const;
  cMessageList& list() { return list_; }

  static constexpr const char* kMessagesMime = "application/x-ravenpost-messages";

 private:
  void BeginReset() override;
  void EndReset() override;
  void BeginInsertTop(int count) override;
  void EndInsert() override;
  void BeginRemove(int first, int last) override;
  void EndRemove() override;
  void RowChanged(int row) override;
  void HeadingChanged() override;

  cMessageList& list_;
  QIcon icons_[3];
  QFont bold_;
};

}  // namespace rp::ui
