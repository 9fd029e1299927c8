#pragma once

#include <QByteArray>
#include <QList>

class QIODevice;

// The body of a download, held whole as it arrives. Its block grows with the bytes that have come
// (up to sixteen times them while the server announces at least as much, else it doubles), never on
// the server's word alone, so that a large file moves only a few times. A large block is backed by
// huge pages: the kernel clears every fresh page, and on a virtual machine a fault of a small page
// costs tens of microseconds, more than the copy of its bytes.
class DownloadBuffer
{
public:
    DownloadBuffer() = default;
    DownloadBuffer(const DownloadBuffer &) = delete;
    DownloadBuffer &operator=(const DownloadBuffer &) = delete;

    // Room for this many bytes at once, for a size that is already trusted (a bounded download
    // within its bound). Throws std::bad_alloc.
    void expect(qint64 size);
    // Appends what the device has available; announced is the size the answer's head gives (0 or
    // less: none). Throws std::bad_alloc.
    void readFrom(QIODevice &device, qint64 announced);

    qint64 size() const { return _piecesSize + _bytes.size(); }
    // The bytes; the buffer is empty afterwards.
    QByteArray take();

private:
    void makeRoom(qint64 more, qint64 announced);
    void replaceBlock(qint64 capacity);
    void growBlock(qint64 capacity);

    // The first bytes stay in the pieces Qt handed over, until the block's size can be told.
    QList<QByteArray> _pieces;
    qint64 _piecesSize = 0;
    QByteArray _bytes;
};
