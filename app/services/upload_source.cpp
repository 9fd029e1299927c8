#include "services/upload_source.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Qt takes 16 KiB per turn; the reader stays up to a megabyte ahead of it.
constexpr qint64 pieceBytes = qint64(256) << 10;
constexpr int pieceCount = 4;

enum class State { opening, unopened, reading, done, changed, failed };

} // namespace

struct UploadSource::Shared
{
    std::mutex lock;
    std::condition_variable room; // the reader waits here for a free piece
    UploadSource *device = nullptr; // none once the device is gone: the reader stops and calls nothing
    State state = State::opening;
    qint64 length = -1;
    std::array<std::unique_ptr<char[]>, pieceCount> pieces;
    std::array<qint64, pieceCount> sizes{};
    int head = 0;      // the piece being handed out
    int filled = 0;    // pieces read and not yet handed out
    qint64 offset = 0; // bytes of the head piece handed out
    bool waiting = false; // the device found nothing: readyRead follows the next piece

    // With the lock held: the device hears of it on its own thread, if it still exists then.
    void tellDevice(bool isOpening)
    {
        if (!device)
            return;
        UploadSource *d = device;
        if (isOpening) {
            QMetaObject::invokeMethod(d, [d] { Q_EMIT d->opened(); }, Qt::QueuedConnection);
        } else if (waiting) {
            waiting = false;
            QMetaObject::invokeMethod(d, [d] { Q_EMIT d->readyRead(); }, Qt::QueuedConnection);
        }
    }
};

UploadSource::UploadSource() : _shared(std::make_shared<Shared>())
{
    _shared->device = this;
    // The pieces are taken here, on the caller's thread (whose heap gives them back).
    for (auto &piece : _shared->pieces)
        piece.reset(new char[pieceBytes]);
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

UploadSource::~UploadSource()
{
    std::lock_guard guard(_shared->lock);
    _shared->device = nullptr;
    _shared->room.notify_all();
}

QCoro::Task<std::unique_ptr<UploadSource>> UploadSource::open(QString path)
{
    std::unique_ptr<UploadSource> source(new UploadSource);
    std::thread(&UploadSource::readFile, source->_shared, path).detach();
    // Emitted from the event loop, so never before this wait has begun.
    co_await qCoro(source.get(), &UploadSource::opened);
    {
        std::lock_guard guard(source->_shared->lock);
        source->_length = source->_shared->state == State::unopened ? -1 : source->_shared->length;
    }
    if (source->_length < 0)
        source.reset();
    co_return source;
}

bool UploadSource::changed() const
{
    std::lock_guard guard(_shared->lock);
    return _shared->state == State::changed;
}

bool UploadSource::readFailed() const
{
    std::lock_guard guard(_shared->lock);
    return _shared->state == State::failed;
}

qint64 UploadSource::bytesAvailable() const
{
    qint64 buffered = 0;
    {
        std::lock_guard guard(_shared->lock);
        for (int i = 0; i < _shared->filled; ++i)
            buffered += _shared->sizes[(_shared->head + i) % pieceCount];
        buffered -= _shared->offset;
    }
    return buffered + QIODevice::bytesAvailable();
}

qint64 UploadSource::readData(char *data, qint64 maxSize)
{
    Shared &s = *_shared;
    std::lock_guard guard(s.lock);
    qint64 copied = 0;
    while (copied < maxSize && s.filled > 0) {
        const qint64 n = std::min(maxSize - copied, s.sizes[s.head] - s.offset);
        std::memcpy(data + copied, s.pieces[s.head].get() + s.offset, std::size_t(n));
        copied += n;
        s.offset += n;
        if (s.offset == s.sizes[s.head]) {
            s.head = (s.head + 1) % pieceCount;
            --s.filled;
            s.offset = 0;
            s.room.notify_one();
        }
    }
    if (copied > 0)
        return copied;
    // At the end, or the file changed or could not be read: Qt then ends the upload unfinished.
    if (s.state != State::reading)
        return -1;
    s.waiting = true;
    return 0;
}

void UploadSource::readFile(std::shared_ptr<Shared> shared, QString path)
{
    Shared &s = *shared;
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && !file.isSequential();
    const QFileInfo before(path);
    const qint64 length = before.size();
    const QDateTime modified = before.lastModified();
    {
        std::lock_guard guard(s.lock);
        s.length = length;
        s.state = opened ? State::reading : State::unopened;
        s.tellDevice(true);
    }
    if (!opened)
        return;

    const auto finish = [&s](State state) {
        std::lock_guard guard(s.lock);
        s.state = state;
        s.tellDevice(false);
    };
    // Looked at again once the last byte is read (not at each piece: on a slow share that costs).
    const auto unchanged = [&] {
        const QFileInfo now(path);
        return now.exists() && now.size() == length && now.lastModified() == modified;
    };
    qint64 read = 0;
    while (read < length) {
        int slot = 0;
        {
            std::unique_lock guard(s.lock);
            s.room.wait(guard, [&s] { return !s.device || s.filled < pieceCount; });
            if (!s.device)
                return;
            slot = (s.head + s.filled) % pieceCount;
        }
        // Only this thread writes a piece that is not filled yet.
        const qint64 n = file.read(s.pieces[slot].get(), std::min(pieceBytes, length - read));
        if (n <= 0) {
            // An early end: the file shrank (or was cut) after it was opened.
            finish(n < 0 ? State::failed : State::changed);
            return;
        }
        read += n;
        if (read == length && !unchanged()) {
            finish(State::changed); // the last piece is held back
            return;
        }
        std::lock_guard guard(s.lock);
        s.sizes[slot] = n;
        ++s.filled;
        s.tellDevice(false);
    }
    finish(length == 0 && !unchanged() ? State::changed : State::done);
}
