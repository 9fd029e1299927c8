#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// One entry of a folder listing. Immutable: built by the listing, read by the screens.
class WebDAVItem
{
public:
    WebDAVItem(QString path, bool isDirectory, qint64 size, QDateTime modified)
        : WebDAVItem(path, nameIn(path).data() - path.constData(), isDirectory, size, std::move(modified))
    {
    }
    // The same, with where the name starts in path already known (a listing finds it as it reads).
    WebDAVItem(QString path, qsizetype nameStart, bool isDirectory, qint64 size, QDateTime modified)
        : _path(std::move(path)), _modified(std::move(modified)), _size(size), _nameStart(qint32(nameStart)),
          _nameLength(qint32((_path.endsWith(u'/') ? _path.size() - 1 : _path.size()) - nameStart)),
          _isDirectory(isDirectory)
    {
    }

    // Last segment of the path without a trailing "/"; never empty, never beginning with "." in a
    // listing. A view into the path: a listing of many entries holds one text per entry, not two.
    QStringView name() const { return QStringView(_path).sliced(_nameStart, _nameLength); }
    // The href as the server sent it, percent-decoded (a folder keeps its trailing "/" when sent).
    const QString &path() const { return _path; }
    bool isDirectory() const { return _isDirectory; }
    // Bytes; 0 when the server gave no readable length.
    qint64 size() const { return _size; }
    // UTC from the server's date, or the local time of the listing when it gave none we can read.
    const QDateTime &modified() const { return _modified; }

    // The name of the entry at path: its last segment, without one trailing "/".
    static QStringView nameIn(QStringView path)
    {
        const char16_t *begin = path.utf16();
        const char16_t *end = begin + path.size();
        if (end != begin && end[-1] == u'/')
            --end;
        const char16_t *name = end;
        while (name != begin && name[-1] != u'/')
            --name;
        return QStringView(name, end);
    }

private:
    QString _path;
    QDateTime _modified;
    qint64 _size;
    qint32 _nameStart = 0;
    qint32 _nameLength = 0;
    bool _isDirectory;
};

// Its members move as bytes, so a growing list of entries moves its block instead of each entry.
Q_DECLARE_TYPEINFO(WebDAVItem, Q_RELOCATABLE_TYPE);
