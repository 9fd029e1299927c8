#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

class QIODevice;

// The body of a download, held whole as it arrives. Its block grows with the bytes that have come
// (up to sixteen times them while the server announces at least as much, else it doubles), never on
// the server's word alone, so that a large file moves only a few times. A large block is backed by
// huge pages, and its fresh pages are readied on a thread of its own a little ahead of the bytes:
// the kernel clears every fresh page, which costs more than the copy of the bytes themselves (on a
// virtual machine a fault of a small page costs tens of microseconds).
class DownloadBuffer
{
public:
    DownloadBuffer();
    ~DownloadBuffer();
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
    class PageWarmer;

    void makeRoom(qint64 more, qint64 announced);
    void replaceBlock(qint64 capacity);
    void growBlock(qint64 capacity);
    void startWarmer();

    // The first bytes stay in the pieces Qt handed over, until the block's size can be told.
    QList<QByteArray> _pieces;
    qint64 _piecesSize = 0;
    QByteArray _bytes;
    std::unique_ptr<PageWarmer> _warmer; // readies the pages of _bytes, ahead of its size
};
