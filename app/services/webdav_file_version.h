#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

// A file's version as the server names it in a depth-0 PROPFIND, so that a save can tell whether
// someone else (an agent on the mount or on WebDAV) changed the file in between. GET and HEAD are
// no guide: Apache with mod_deflate gives a compressed answer an ETag that its own If-Match then
// refuses, and some servers name no version there at all.
struct WebDAVFileVersion
{
    bool exists = false; // false: the server had no such file (404)
    QByteArray etag;     // getetag as the server wrote it ("W/" kept); empty: none
    QDateTime modified;  // getlastmodified; invalid: none, or not a date
    qint64 size = -1;    // getcontentlength; -1: unknown

    // The same file as far as the server's word goes. Another size is a change whatever else is
    // said; then the ETags when both have one (compared weakly, as a weak ETag names the same
    // content), else the modification times.
    bool sameAs(const WebDAVFileVersion &now) const
    {
        if (exists != now.exists)
            return false;
        if (!exists)
            return true;
        if (size >= 0 && now.size >= 0 && size != now.size)
            return false;
        if (!etag.isEmpty() && !now.etag.isEmpty())
            return opaque(etag) == opaque(now.etag);
        if (modified.isValid() && now.modified.isValid())
            return modified == now.modified;
        return true;
    }

    // An ETag a server may compare in If-Match (weak ones never match there).
    bool hasStrongEtag() const { return !etag.isEmpty() && !etag.startsWith("W/"); }

private:
    static QByteArray opaque(const QByteArray &tag) { return tag.startsWith("W/") ? tag.mid(2) : tag; }
};
