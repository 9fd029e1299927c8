#pragma once

#include <QDateTime>
#include <QString>

// One entry of a folder listing. Immutable: built by the listing, read by the screens.
class WebDAVItem
{
public:
    WebDAVItem(QString name, QString path, bool isDirectory, qint64 size, QDateTime modified)
        : _name(std::move(name)), _path(std::move(path)), _isDirectory(isDirectory), _size(size),
          _modified(std::move(modified))
    {
    }

    // Last segment of the path without a trailing "/"; never empty, never beginning with ".".
    const QString &name() const { return _name; }
    // The href as the server sent it, percent-decoded (a folder keeps its trailing "/" when sent).
    const QString &path() const { return _path; }
    bool isDirectory() const { return _isDirectory; }
    // Bytes; 0 when the server gave no readable length.
    qint64 size() const { return _size; }
    // UTC from the server's date, or the local time of the listing when it gave none we can read.
    const QDateTime &modified() const { return _modified; }

private:
    QString _name;
    QString _path;
    bool _isDirectory;
    qint64 _size;
    QDateTime _modified;
};

// Its members move as bytes, so a growing list of entries moves its block instead of each entry.
Q_DECLARE_TYPEINFO(WebDAVItem, Q_RELOCATABLE_TYPE);
