/*
 * Serves one folder listing to a list view. setItems swaps in a listing and a row order, data
 * makes each role's value from the entry on request, and setFolderLabel refreshes the folder
 * subtitles. A listing that is replaced goes to releaseDriveItems, which frees a large, unshared
 * one on a pool thread and trims the heap there under glibc.
 */
#include "models/drive_items_model.h"

#include "models/drive_formats.h"
#include "services/webdav_service.h"

#include <QThreadPool>

#include <numeric>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Below this, freeing a listing costs less than a millisecond.
constexpr qsizetype manyItems = 4096;

} // namespace

// The parameter is taken by value, so returning early just drops this reference at the end of the
// call.
void releaseDriveItems(QList<WebDAVItem> items)
{
    // Shared: another holder frees them later; dropping this reference costs nothing.
    if (items.size() < manyItems || !items.isDetached())
        return;
    // The lambda owns the only reference, so the entries are destroyed on the pool thread when it
    // is emptied.
    QThreadPool::globalInstance()->start([items = std::move(items)]() mutable {
        items = QList<WebDAVItem>();
#if defined(__GLIBC__)
        // What a large listing freed stays with glibc, which raises its trim threshold to twice the
        // largest block freed: the process grew by megabytes with each reopening of a big folder while
        // the memory in use came back. Hand the free pages back to the system.
        malloc_trim(0);
#endif
    });
}

DriveItemsModel::DriveItemsModel(QObject *parent) : QAbstractListModel(parent), _now(QDateTime::currentDateTime()) {}

void DriveItemsModel::setItems(QList<WebDAVItem> items, QDateTime now)
{
    QList<int> order(items.size());
    // The identity order 0, 1, 2, … shows the entries as they come.
    std::iota(order.begin(), order.end(), 0);
    setItems(std::move(items), std::move(order), std::move(now));
}

void DriveItemsModel::setItems(QList<WebDAVItem> items, QList<int> order, QDateTime now)
{
    Q_ASSERT(order.size() == items.size());
    beginResetModel();
    // The old listing is held until endResetModel has run, so the view never reads freed entries
    // during the reset. It is then handed off, possibly to be freed on another thread.
    QList<WebDAVItem> previous = std::exchange(_items, std::move(items));
    _order = std::move(order);
    _now = std::move(now);
    endResetModel();
    releaseDriveItems(std::move(previous));
}

const WebDAVItem *DriveItemsModel::itemAt(int row) const
{
    // The bounds check is on _order; each _order value is taken to be a valid position in _items,
    // as setItems asserts the sizes match.
    return row >= 0 && row < _order.size() ? &_items[_order[row]] : nullptr;
}

int DriveItemsModel::rowOfName(const QString &name) const
{
    for (qsizetype row = 0; row < _order.size(); ++row) {
        // The scan runs in row order, so the result is a row index and not a position in the
        // listing.
        if (_items[_order[row]].name() == name)
            return int(row);
    }
    return -1;
}

void DriveItemsModel::setFolderLabel(const QString &label)
{
    if (label == _folderLabel)
        return;
    _folderLabel = label;
    // Every row is reported, though only folder rows use the label; both roles listed are made by
    // subtitle.
    if (!_order.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_order.size()) - 1), {SubtitleRole, Qt::AccessibleDescriptionRole});
}

int DriveItemsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(_order.size());
}

QString DriveItemsModel::subtitle(const WebDAVItem &item) const
{
    if (item.isDirectory())
        return _folderLabel;
    // A file reads as date, a middle dot, then size, e.g. "5 Mar · 1.5 KB".
    return DriveFormats::formatDate(item.modified(), _now) + u" · "_s + DriveFormats::formatBytes(item.size());
}

QVariant DriveItemsModel::data(const QModelIndex &index, int role) const
{
    const WebDAVItem *item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item)
        return {};
    switch (role) {
    case NameRole:
    case Qt::AccessibleTextRole:
        return item->name().toString();
    case Qt::AccessibleDescriptionRole:
        return subtitle(*item);
    case SubtitleRole:
        return subtitle(*item);
    case IconNameRole:
        // The icon is looked up afresh for each role request; IconColorRole repeats the same
        // suffix scan.
        return DriveFormats::iconFor(*item).name;
    case IconColorRole:
        return DriveFormats::iconFor(*item).color;
    case BadgeIconRole:
        return WebDAVService::isReadOnlyPath(item->path()) ? u"lock"_s : QString();
    // Folders always get the chevron, even when read-only; files get the menu symbol unless
    // read-only, which agrees with HasMenuRole below.
    case TrailingIconRole:
        if (item->isDirectory())
            return u"chevron_right"_s;
        return WebDAVService::isReadOnlyPath(item->path()) ? QString() : u"more_vert"_s;
    case HasMenuRole:
        return !item->isDirectory() && !WebDAVService::isReadOnlyPath(item->path());
    case IsDirectoryRole:
        return item->isDirectory();
    case ReadOnlyRole:
        return WebDAVService::isReadOnlyPath(item->path());
    case PathRole:
        return item->path();
    case SizeRole:
        return item->size();
    case ModifiedRole:
        return item->modified();
    default:
        return {};
    }
}

QHash<int, QByteArray> DriveItemsModel::roleNames() const
{
    // The base names are kept, so NameRole, being Qt::DisplayRole, is reached as "display"; the
    // accessibility roles get no name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(SubtitleRole, "subtitle");
    names.insert(IconNameRole, "iconName");
    names.insert(IconColorRole, "iconColor");
    names.insert(BadgeIconRole, "badgeIcon");
    names.insert(TrailingIconRole, "trailingIcon");
    names.insert(HasMenuRole, "hasMenu");
    names.insert(IsDirectoryRole, "isDirectory");
    names.insert(ReadOnlyRole, "readOnly");
    names.insert(PathRole, "path");
    names.insert(SizeRole, "size");
    names.insert(ModifiedRole, "modified");
    return names;
}
