/*
 * Adapts a cMessageList to a flat Qt table model and builds the icons for rows, tree nodes and
 * toolbars from the icon theme, with Qt's standard icons as the fallback. The constructor
 * registers the model as the list's observer and the destructor removes it. The list then calls
 * the private Begin/End and change hooks around each of its changes, and these forward to Qt's
 * model notifications. Every cell is read straight from the list on request; only the three row
 * icons and the bold font are cached. Dragging puts the keys of the dragged rows into the mime
 * data.
 */
#include "ui/MessageListModel.h"

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QStyle>

#include "shell/unitUtils.h"
#include "store/unitFoldersSupport.h"
#include "ui/QtText.h"

namespace rp::ui {

// A negative standard_pixmap means no fallback, so an icon the theme lacks gives a null QIcon;
// headerData uses -1 for the attachment heading.
QIcon ThemeIcon(const char* name, int standard_pixmap) {
  QIcon fallback;
  if (standard_pixmap >= 0)
    fallback =
        QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(standard_pixmap));
  return QIcon::fromTheme(QString::fromLatin1(name), fallback);
}

// For "mail-send" this looks for "mail-send-symbolic" first, and otherwise uses
// ThemeIcon("mail-send", ...) with its standard-icon fallback.
QIcon SymbolicIcon(const char* name, int standard_pixmap) {
  const QString symbolic = QString::fromLatin1(name) + "-symbolic";
  if (QIcon::hasThemeIcon(symbolic)) return QIcon::fromTheme(symbolic);
  return ThemeIcon(name, standard_pixmap);
}

// Sizes at which the icon gives a null pixmap are skipped; when every size is skipped, the
// original icon is returned unchanged.
QIcon WithDisabledLook(const QIcon& icon, std::initializer_list<int> sizes) {
  QIcon out;
  for (int size : sizes) {
    const QPixmap normal = icon.pixmap(size, size);
    if (normal.isNull()) continue;
    out.addPixmap(normal, QIcon::Normal);
    out.addPixmap(icon.pixmap(size, size, QIcon::Active), QIcon::Active);
    // Grey, and a third as strong: no theme or style makes that look
    // like a button that works.
    QImage img = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = line[x];
        const int g = qGray(p);
        // qGray takes the pixel's luminance, and alpha is scaled to 35%: a fully opaque pixel
        // (255) becomes 255*35/100 = 89.
        line[x] = qRgba(g, g, g, qAlpha(p) * 35 / 100);
      }
    }
    out.addPixmap(QPixmap::fromImage(img), QIcon::Disabled);
  }
  return out.isNull() ? icon : out;
}

// Any value other than unread or HTML gets the generic text icon.
QIcon RowIcon(int icon) {
  switch (icon) {
    case kIconUnread:
      return ThemeIcon("mail-unread", QStyle::SP_FileIcon);
    case kIconHtml:
      return ThemeIcon("text-html", QStyle::SP_FileLinkIcon);
    default:
      return ThemeIcon("text-x-generic", QStyle::SP_FileIcon);
  }
}

QIcon NodeIcon(int kind) {
  // Mailboxes are drawn as one-colour mail symbols, folders as the theme's
  // coloured folder, the root as the program's own icon: a folder and a
  // mailbox never look alike.
  switch (kind) {
    case kNodeInbox:
      // "mail-inbox" is chosen only when the theme has its symbolic form; otherwise
      // "folder-download" goes through the same symbolic-then-coloured lookup.
      return SymbolicIcon(
          QIcon::hasThemeIcon("mail-inbox-symbolic") ? "mail-inbox" : "folder-download",
          QStyle::SP_DirHomeIcon);
    case kNodeUnsent:
      return SymbolicIcon("mail-send", QStyle::SP_ArrowForward);
    case kNodeSentItems:
      return SymbolicIcon("mail-replied", QStyle::SP_DialogApplyButton);
    case kNodeUnfinished:
      return SymbolicIcon("document-edit", QStyle::SP_FileDialogDetailedView);
    case kNodeTrash:
      return SymbolicIcon("user-trash", QStyle::SP_TrashIcon);
    case kNodeRoot: {
      // The program's icon is a drawing that needs Qt's SVG support.
      const QIcon app = QApplication::windowIcon();
      // A null 20x20 pixmap means the window icon cannot be drawn, so the home icon is used
      // instead.
      return app.pixmap(20, 20).isNull() ? ThemeIcon("user-home", QStyle::SP_DriveHDIcon) : app;
    }
    case kNodeFolder:
      return ThemeIcon("folder", QStyle::SP_DirIcon);
    default:
      return SymbolicIcon("mail-read", QStyle::SP_FileDialogContentsView);
  }
}

MessageListModel::MessageListModel(cMessageList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  // The index order (0 plain, 1 HTML, 2 unread) must match the lookup in data()'s DecorationRole
  // case.
  icons_[0] = RowIcon(kIconPlain);
  icons_[1] = RowIcon(kIconHtml);
  icons_[2] = RowIcon(kIconUnread);
  bold_ = QApplication::font();
  bold_.setBold(true);
  // From here on the list calls this model's observer hooks; the destructor clears the observer so
  // the list never calls a destroyed model.
  list_.SetObserver(this);
}

MessageListModel::~MessageListModel() {
  list_.SetObserver(nullptr);
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent gets no rows, which keeps the model a flat table with no children.
  return parent.isValid() ? 0 : list_.Count();
}

int MessageListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kMsgColumnCount;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  // The bounds check covers a view asking for a row the list no longer has.
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  const cMessageRow& r = list_.Row(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // The tooltip is given only on the subject column and repeats that cell's text.
      if (role == Qt::ToolTipRole && index.column() != kColSubject) return {};
      return Q(list_.CellText(index.row(), index.column()));
    case Qt::DecorationRole:
      if (index.column() != kColSubject) return {};
      return r.Icon == kIconUnread ? icons_[2] : (r.Icon == kIconHtml ? icons_[1] : icons_[0]);
    case Qt::FontRole:
      // The list's own font, made bold, so a font chosen for the list holds.
      if (RowUnread(r)) return bold_;
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == kColAttach) return int(Qt::AlignCenter);
      return {};
    case Qt::UserRole:
      // UserRole hands views the row's key.
      return Q(r.Key);
    default:
      return {};
  }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case kColSubject:
        return Q(Translate("Subject"));
      case kColWho:
        // The heading text comes from the list; HeadingChanged tells views when it changes.
        return Q(list_.WhoHeadingText());
      case kColAttach:
        return QString();
      case kColDate:
        return Q(Translate("Date&Time"));
      case kColAccount:
        return Q(Translate("Account"));
      default:
        return {};
    }
  }
  // The attachment column has an empty text heading and shows only this icon; with -1 there is no
  // fallback when the theme lacks it.
  if (role == Qt::DecorationRole && section == kColAttach) return ThemeIcon("mail-attachment", -1);
  return {};
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Rows are never edited in place.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList MessageListModel::mimeTypes() const {
  return {QString::fromLatin1(kMessagesMime)};
}

QMimeData* MessageListModel::mimeData(const QModelIndexList& indexes) const {
  // The drop moves the list's selection; the data only says what is dragged.
  auto* m = new QMimeData;
  QByteArray keys;
  for (const QModelIndex& i : indexes)
    if (i.column() == 0) keys += QByteArray::fromStdString(keyOf(i.row())) + '\n';
  m->setData(QString::fromLatin1(kMessagesMime), keys);
  return m;
}

void MessageListModel::setBaseFont(const QFont& font) {
  bold_ = font;
  bold_.setBold(true);
  // One dataChanged over the whole table makes views fetch FontRole again. An empty list is
  // skipped because index(-1, ...) would be invalid.
  if (list_.Count() > 0)
    emit dataChanged(index(0, 0), index(list_.Count() - 1, kMsgColumnCount - 1));
}

std::string MessageListModel::keyOf(int row) const {
  if (row < 0 || row >= list_.Count()) return {};
  return list_.Row(row).Key;
}

void MessageListModel::BeginReset() {
  beginResetModel();
}
void MessageListModel::EndReset() {
  endResetModel();
}
void MessageListModel::BeginInsertTop(int count) {
  // New rows always arrive at the top: a count of 3 announces rows 0 to 2.
  beginInsertRows(QModelIndex(), 0, count - 1);
}
void MessageListModel::EndInsert() {
  endInsertRows();
}
void MessageListModel::BeginRemove(int first, int last) {
  beginRemoveRows(QModelIndex(), first, last);
}
void MessageListModel::EndRemove() {
  endRemoveRows();
}
void MessageListModel::RowChanged(int row) {
  // A negative row is ignored.
  if (row < 0) return;
  emit dataChanged(index(row, 0), index(row, kMsgColumnCount - 1));
}
void MessageListModel::HeadingChanged() {
  // Only the Who column's heading can change.
  emit headerDataChanged(Qt::Horizontal, kColWho, kColWho);
}

}  // namespace rp::ui
