#include "services/download_buffer.h"

#include <QIODevice>

#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif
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
// malloc has already written its header by then, so the first 2 MiB would stay in small pages
// (511 more faults); they are made one huge page at once.
void adviseHugePages(const QByteArray &block)
{
#ifdef Q_OS_LINUX
    if (block.capacity() < hugePage / 2)
        return;
    const quintptr begin = quintptr(block.constData());
    const quintptr end = begin + quintptr(block.capacity());
    quintptr first = begin & ~quintptr(hugePage - 1);
    quintptr last = end & ~quintptr(hugePage - 1);
    const bool headerInFirst = begin - first < quintptr(smallPage);
    if (headerInFirst)
        last = (end + quintptr(hugePage) - 1) & ~quintptr(hugePage - 1);
    else
        first += quintptr(hugePage);
    if (last <= first)
        return;
    if (::madvise(reinterpret_cast<void *>(first), std::size_t(last - first), MADV_HUGEPAGE) == 0 && headerInFirst)
        ::madvise(reinterpret_cast<void *>(first), std::size_t(hugePage), MADV_COLLAPSE); // older kernels: EINVAL
#else
    Q_UNUSED(block);
#endif
}

} // namespace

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
}

QByteArray DownloadBuffer::take()
{
    if (_bytes.capacity() == 0 && _pieces.size() == 1) {
        _bytes = _pieces.takeFirst();
        _piecesSize = 0;
    } else if (_bytes.capacity() == 0 && !_pieces.isEmpty()) {
        replaceBlock(_piecesSize);
    }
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
    QByteArray block;
    block.reserve(qsizetype(blockCapacity(capacity)));
    adviseHugePages(block);
    for (const QByteArray &piece : std::as_const(_pieces))
        block.append(piece.constData(), piece.size());
    _pieces.clear();
    _piecesSize = 0;
    block.append(_bytes.constData(), _bytes.size());
    _bytes.swap(block);
}

void DownloadBuffer::growBlock(qint64 capacity)
{
    _bytes.reserve(qsizetype(blockCapacity(capacity)));
    adviseHugePages(_bytes);
}
