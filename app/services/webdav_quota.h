#pragma once

#include <QtGlobal>

// The server's answer to the quota query: the bytes the drive uses.
class WebDAVQuota
{
public:
    explicit WebDAVQuota(qint64 usedBytes) : _usedBytes(usedBytes) {}

    qint64 usedBytes() const { return _usedBytes; }

private:
    qint64 _usedBytes;
};
