#include "services/download_buffer.h"

#include <QIODevice>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

constexpr qint64 hugePage = qint64(2) << 20;
constexpr qint64 smallPage = 4096;
// The block may hold this many times the bytes that have come, while the server announces as much.
constexpr qint64 trust = 16;
// glibc maps a block of this size and more on its own, whatever its threshold has become: such a
// block grows where it is (its pages move, nothing is copied).
constexpr qint64 ownMapping = qint64(32) << 20;
// At most this much is held in the pieces Qt handed over before a block is taken.
constexpr qint64 keptInPieces = qint64(4) << 20;
// Blocks from this size on have their pages readied ahead of the bytes.
constexpr qint64 warmedBlock = qint64(8) << 20;
// How far ahead of the bytes: twice what Qt may read ahead of us.
constexpr qint64 warmAhead = qint64(8) << 20;

// The capacity to ask for: a large block is sized to whole huge pages (with what malloc and
// QByteArray keep around the bytes), which malloc maps on their own and Linux then places on a
// huge-page boundary.
qint64 blockCapacity(qint64 wanted)
{
    constexpr qint64 overhead = 64;
    if (wanted < hugePage / 2)
        return wanted;
    return (wanted + overhead + hugePage - 1) / hugePage * hugePage - overhead;
}

// A large block: backed by huge pages, so that the bytes streaming in cost one page fault per 2 MiB
// instead of one per 4 KiB. When the block's mapping starts on a huge-page boundary (malloc's
// header then lies in its first page), its first and last huge pages are its own and taken too.
void adviseHugePages(const QByteArray &block)
{
#ifdef Q_OS_LINUX
    if (block.capacity() < hugePage / 2)
        return;
    const quintptr begin = quintptr(block.constData());
    const quintptr end = begin + quintptr(block.capacity());
    quintptr first = begin & ~quintptr(hugePage - 1);
    quintptr last = end & ~quintptr(hugePage - 1);
    if (begin - first < quintptr(smallPage))
        last = (end + quintptr(hugePage) - 1) & ~quintptr(hugePage - 1);
    else
        first += quintptr(hugePage);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), std::size_t(last - first), MADV_HUGEPAGE);
#else
    Q_UNUSED(block);
#endif
}

} // namespace

// Faults in the pages of a block ahead of the bytes written into it, on a thread of its own, so that
// the kernel clears them there and not in the thread that copies the bytes. Never further than
// warmAhead beyond the bytes: the memory still follows what has arrived. The block must stay where it
// is until the warmer is gone.
class DownloadBuffer::PageWarmer
{
public:
    PageWarmer(char *begin, qint64 length, qint64 filled)
        : _begin(begin), _length(length), _filled(filled), _told(filled), _thread([this] { run(); })
    {
    }

    ~PageWarmer()
    {
        {
            const std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_one();
        _thread.join();
    }

    // The bytes up to here are written. The warmer is woken only once they have gone a huge page
    // further: a wake-up is a system call.
    void advance(qint64 bytes)
    {
        _filled.store(bytes, std::memory_order_relaxed);
        if (bytes - _told < hugePage)
            return;
        _told = bytes;
        {
            // Taken once, so that the warmer is either before its check or already waiting.
            const std::lock_guard lock(_mutex);
        }
        _wake.notify_one();
    }

private:
    void run()
    {
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
        qint64 warmed = 0;
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [&] { return _stop || qMin(_length, filled() + warmAhead) - warmed >= hugePage; });
            if (_stop)
                return;
            // Pages behind the bytes are in already; whole small pages of the block only.
            const qint64 now = filled();
            const qint64 to = qMin(_length, now + warmAhead);
            const quintptr first = (quintptr(_begin) + quintptr(qMax(warmed, now))) & ~quintptr(smallPage - 1);
            const quintptr last = (quintptr(_begin) + quintptr(to)) & ~quintptr(smallPage - 1);
            lock.unlock();
            // Populating leaves the contents as they are, so the bytes may be written meanwhile.
            const bool done = last <= first
                || ::madvise(reinterpret_cast<void *>(first), std::size_t(last - first), MADV_POPULATE_WRITE) == 0;
            lock.lock();
            if (!done)
                return; // an older kernel: the copy faults the pages in itself
            warmed = qMax(warmed, to);
        }
#endif
    }

    qint64 filled() const { return _filled.load(std::memory_order_relaxed); }

    char *const _begin;
    const qint64 _length;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::atomic<qint64> _filled;
    qint64 _told = 0; // what the warmer was last woken for (the downloading thread's own)
    bool _stop = false;
    std::thread _thread; // last: it starts once the rest is in place
};

DownloadBuffer::DownloadBuffer() = default;

DownloadBuffer::~DownloadBuffer() = default;

void DownloadBuffer::expect(qint64 size)
{
    if (size > _bytes.capacity() && this->size() == 0)
        replaceBlock(size);
}

void DownloadBuffer::readFrom(QIODevice &device, qint64 announced)
{
    const qint64 available = device.bytesAvailable();
    if (available <= 0)
        return;
    if (_bytes.capacity() == 0) {
        // Until the announced size may be taken, or while little has come: held as it came (Qt
        // hands its own block over when that is all it holds), so that no small block is filled
        // and then moved.
        const qint64 total = _piecesSize + available;
        if (total < keptInPieces && (announced <= 0 || total * trust < announced)) {
            QByteArray piece = device.read(available);
            _piecesSize += piece.size();
            _pieces.append(std::move(piece));
            return;
        }
    }
    makeRoom(available, announced);
    const qsizetype at = _bytes.size();
    _bytes.resize(at + available);
    const qint64 got = device.read(_bytes.data() + at, available);
    _bytes.resize(at + qMax<qint64>(got, 0));
    if (_warmer)
        _warmer->advance(_bytes.size());
}

QByteArray DownloadBuffer::take()
{
    if (_bytes.capacity() == 0 && _pieces.size() == 1) {
        _bytes = _pieces.takeFirst();
        _piecesSize = 0;
    } else if (_bytes.capacity() == 0 && !_pieces.isEmpty()) {
        replaceBlock(_piecesSize);
    }
    _warmer.reset();
    return std::exchange(_bytes, {});
}

void DownloadBuffer::makeRoom(qint64 more, qint64 announced)
{
    const qint64 needed = size() + more;
    if (needed <= _bytes.capacity())
        return;
    const qint64 next = qMax(announced >= needed ? qMin(announced, trust * needed)
                                                 : qMax(needed, qint64(_bytes.capacity()) * 2),
                             qint64(64) << 10);
    // A small block moves by a copy into a fresh one, whose huge pages the copy touches first
    // (realloc would copy into small pages, before they can be advised).
    if (_bytes.capacity() < ownMapping)
        replaceBlock(next);
    else
        growBlock(next);
}

void DownloadBuffer::replaceBlock(qint64 capacity)
{
    _warmer.reset();
    QByteArray block;
    block.reserve(qsizetype(blockCapacity(capacity)));
    adviseHugePages(block);
    for (const QByteArray &piece : std::as_const(_pieces))
        block.append(piece.constData(), piece.size());
    _pieces.clear();
    _piecesSize = 0;
    block.append(_bytes.constData(), _bytes.size());
    _bytes.swap(block);
    startWarmer();
}

void DownloadBuffer::growBlock(qint64 capacity)
{
    _warmer.reset();
    _bytes.reserve(qsizetype(blockCapacity(capacity)));
    adviseHugePages(_bytes);
    startWarmer();
}

void DownloadBuffer::startWarmer()
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    if (_bytes.capacity() < warmedBlock)
        return;
    try {
        _warmer = std::make_unique<PageWarmer>(_bytes.data(), qint64(_bytes.capacity()), qint64(_bytes.size()));
    } catch (const std::system_error &) {
        // No thread to spare: the copy faults the pages in itself.
    }
#endif
}
