/*
 * Reads JPEG assets smaller than they are stored. shrinkFor picks the largest power-of-two shrink
 * that still covers a target. readPreshrunk takes the build's quarter-size PPM only when that
 * shrink is 4 and the file's size matches. jpegSize walks the segments to the frame header without
 * decoding, and decodeShrunk has the decoder scale as it reads.
 */
#include "screens/auth/image_shrink.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace AuthImages {

QString preshrunkFile(const QString &jpegFile)
{
    return jpegFile + u".quarter.ppm"_s;
}

int shrinkFor(QSize full, QSize size)
{
    if (full.isEmpty() || size.isEmpty())
        return 1;
    // The larger ratio makes the scaled picture fill size both ways. For full 4000×3000 and size
    // 800×800 the scale is 0.267 and cover is about 1067×800; 2000×1500 still covers it but
    // 1000×750 does not, so the shrink is 2.
    const qreal scale = std::max(qreal(size.width()) / full.width(), qreal(size.height()) / full.height());
    const QSizeF cover = QSizeF(full) * scale;
    int shrink = 1;
    while (shrink < 8 && full.width() / (2 * shrink) >= cover.width() && full.height() / (2 * shrink) >= cover.height())
        shrink *= 2;
    return shrink;
}

QImage readPreshrunk(const QString &jpegFile, QSize full, QSize size)
{
    if (shrinkFor(full, size) != preshrunkFactor)
        return {};
    const QString file = preshrunkFile(jpegFile);
    if (!QFileInfo(file).isFile())
        return {};
    QImage image = readBuiltIn(file, "ppm");
    // QSize division rounds each side, so a 4000×3000 picture needs a 1000×750 file; a file of any
    // other size gives null.
    return image.size() == full / preshrunkFactor ? image : QImage();
}

QSize jpegSize(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    uchar b[5];
    const auto read = [&f, &b](qint64 n) { return f.read(reinterpret_cast<char *>(b), n) == n; };
    if (!read(2) || b[0] != 0xFF || b[1] != 0xD8)
        return {};
    // Segment by segment to the frame header: the tables and embedded data before it are skipped.
    for (;;) {
        if (!read(2) || b[0] != 0xFF)
            return {};
        const uchar marker = b[1];
        if (marker == 0xFF) { // fill byte: the second one starts the marker
            f.seek(f.pos() - 1);
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // no length
            continue;
        if (marker == 0xDA || marker == 0xD9) // image data or its end before any frame
            return {};
        if (!read(2))
            return {};
        // The length is big-endian and counts its own two bytes: hence the minimum of 2 and the
        // skip of length - 2 below.
        const int length = (b[0] << 8) | b[1];
        if (length < 2)
            return {};
        // Frame headers: every SOFn but the DHT (C4), JPG (C8) and DAC (CC) markers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // After the length come a precision byte, then height and width; 7 is the length that
            // holds those five bytes.
            if (length < 7 || !read(5))
                return {};
            const int height = (b[1] << 8) | b[2];
            const int width = (b[3] << 8) | b[4];
            return width > 0 && height > 0 ? QSize(width, height) : QSize();
        }
        if (!f.seek(f.pos() + length - 2))
            return {};
    }
}

QImage readBuiltIn(const QString &file, const char *format)
{
    QImageReader reader(file, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage decodeShrunk(const QString &file, int shrink)
{
    QImageReader reader(file);
    if (shrink > 1) {
        const QSize full = reader.size();
        if (full.isEmpty())
            return {};
        // Set before read() so the decoder itself scales.
        reader.setScaledSize(full / shrink);
    }
    return reader.read();
}

} // namespace AuthImages
