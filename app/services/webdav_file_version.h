#pragma once

#include <QByteArray>
#include <QtGlobal>

// What a download learned of the file's version on the server, so that a save can tell whether
// someone else (an agent on the mount or on WebDAV) changed the file in between.
struct WebDAVFileVersion
{
    bool exists = false;     // false: the server had no such file (404)
    QByteArray etag;         // the ETag header as sent ("W/" kept); empty: none
    QByteArray lastModified; // the Last-Modified header as sent; empty: none
    qint64 size = -1;        // bytes of the file; -1: unknown

    // The same file as far as the server's word goes: the ETags when both have one (compared
    // weakly, as a weak ETag names the same content), else modification time and size. Nothing to
    // compare counts as the same.
    bool sameAs(const WebDAVFileVersion &now) const
    {
        if (exists != now.exists)
            return false;
        if (!exists)
            return true;
        if (!etag.isEmpty() && !now.etag.isEmpty())
            return opaque(etag) == opaque(now.etag);
        if (!lastModified.isEmpty() && !now.lastModified.isEmpty())
            return lastModified == now.lastModified && (size < 0 || now.size < 0 || size == now.size);
        return true;
    }

    // An ETag a server may compare in If-Match (weak ones never match there).
    bool hasStrongEtag() const { return !etag.isEmpty() && !etag.startsWith("W/"); }

private:
    static QByteArray opaque(const QByteArray &tag) { return tag.startsWith("W/") ? tag.mid(2) : tag; }
};
