#pragma once

#include "services/webdav_item.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>

// The rows of one folder listing for a list view: each row's texts and symbols are made only
// when the view asks for them, so a folder of many thousand entries costs its entries alone.
class DriveItemsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 1, // "Folder", or the date and size of a file
        IconNameRole,                    // the entry's Material icon
        IconColorRole,                   // its colour (QColor)
        BadgeIconRole,                   // "lock" after the name of read-only documentation, else ""
        TrailingIconRole,                // "chevron_right" (folders), "more_vert" (the row menu) or ""
        HasMenuRole,                     // the trailing symbol opens the row menu
        IsDirectoryRole,
        ReadOnlyRole,
        PathRole,
        SizeRole,
        ModifiedRole,
    };
    Q_ENUM(Role)

    explicit DriveItemsModel(QObject *parent = nullptr);

    // Replaces every row at once, in the order given; dates are written against now.
    void setItems(QList<WebDAVItem> items, QDateTime now = QDateTime::currentDateTime());
    // The same with the rows' order apart: row i shows items[order[i]]. The listing is shared, not
    // copied, with whoever holds it too.
    void setItems(QList<WebDAVItem> items, QList<int> order, QDateTime now = QDateTime::currentDateTime());
    // Null outside the rows.
    const WebDAVItem *itemAt(int row) const;
    // The first row with exactly this name, or -1.
    int rowOfName(const QString &name) const;

    // The subtitle of folder rows (translated by the caller).
    void setFolderLabel(const QString &label);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString subtitle(const WebDAVItem &item) const;

    QList<WebDAVItem> _items;
    QList<int> _order; // row -> position in _items
    QDateTime _now;
    QString _folderLabel = QStringLiteral("Folder");
};

// Lets go of a listing's entries, on a worker thread when these are the last references to many of
// them: freeing a hundred thousand entries would hold the UI thread for longer than a frame.
void releaseDriveItems(QList<WebDAVItem> items);
