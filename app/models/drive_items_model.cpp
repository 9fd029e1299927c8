#include "models/drive_items_model.h"

#include "models/drive_formats.h"
#include "services/webdav_service.h"

using namespace Qt::StringLiterals;

DriveItemsModel::DriveItemsModel(QObject *parent) : QAbstractListModel(parent), _now(QDateTime::currentDateTime()) {}

void DriveItemsModel::setItems(QList<WebDAVItem> items, QDateTime now)
{
    beginResetModel();
    _items = std::move(items);
    _now = std::move(now);
    endResetModel();
}

const WebDAVItem *DriveItemsModel::itemAt(int row) const
{
    return row >= 0 && row < _items.size() ? &_items[row] : nullptr;
}

int DriveItemsModel::rowOfName(const QString &name) const
{
    for (qsizetype i = 0; i < _items.size(); ++i) {
        if (_items[i].name() == name)
            return int(i);
    }
    return -1;
}

void DriveItemsModel::setFolderLabel(const QString &label)
{
    if (label == _folderLabel)
        return;
    _folderLabel = label;
    if (!_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_items.size()) - 1), {SubtitleRole, Qt::AccessibleDescriptionRole});
}

int DriveItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_items.size());
}

QString DriveItemsModel::subtitle(const WebDAVItem &item) const
{
    if (item.isDirectory())
        return _folderLabel;
    return DriveFormats::formatDate(item.modified(), _now) + u" · "_s + DriveFormats::formatBytes(item.size());
}

QVariant DriveItemsModel::data(const QModelIndex &index, int role) const
{
    const WebDAVItem *item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item)
        return {};
    switch (role) {
    case NameRole:
        return item->name();
    case Qt::AccessibleTextRole:
        return item->name();
    case Qt::AccessibleDescriptionRole:
        return subtitle(*item);
    case SubtitleRole:
        return subtitle(*item);
    case IconNameRole:
        return DriveFormats::iconFor(*item).name;
    case IconColorRole:
        return DriveFormats::iconFor(*item).color;
    case BadgeIconRole:
        return WebDAVService::isReadOnlyPath(item->path()) ? u"lock"_s : QString();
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
