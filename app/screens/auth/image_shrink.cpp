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
    return image.size() == full / preshrunkFactor ? image : QImage();
}

QSize jpegSize(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The frame header comes after the tables and any embedded data: well within the first 256 KiB.
    const QByteArray head = f.read(256 * 1024);
    const auto byte = [&head](qsizetype at) { return quint8(head.at(at)); };
    if (head.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return {};
    qsizetype at = 2;
    while (at + 4 <= head.size()) {
        if (byte(at) != 0xFF)
            return {};
        const quint8 marker = byte(at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        const int length = (byte(at + 2) << 8) | byte(at + 3);
        if (length < 2)
            return {};
        // Frame headers: every SOFn but the DHT (C4), JPG (C8) and DAC (CC) markers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > head.size() || length < 7)
                return {};
            const int height = (byte(at + 5) << 8) | byte(at + 6);
            const int width = (byte(at + 7) << 8) | byte(at + 8);
            return width > 0 && height > 0 ? QSize(width, height) : QSize();
        }
        if (marker == 0xDA || marker == 0xD9) // image data or its end before any frame
            return {};
        at += 2 + length;
    }
    return {};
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
        reader.setScaledSize(full / shrink);
    }
    return reader.read();
}

} // namespace AuthImages
