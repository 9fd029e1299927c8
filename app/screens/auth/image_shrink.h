#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// JPEG pictures decoded smaller than they are: the decoder shrinks while it decodes, by 2, 4 or 8.
namespace AuthImages {

// The shrink of the picture that the build also stores, decoded, beside the JPEG: the one an
// ordinary screen asks for. Stored as plain pixels (PPM), which read in well under a millisecond.
inline constexpr int preshrunkFactor = 4;

// The file the build writes beside a JPEG asset: its picture decoded at 1 / preshrunkFactor.
QString preshrunkFile(const QString &jpegFile);

// The largest shrink (1, 2, 4 or 8) of a picture of size full that still covers size, aspect ratio kept.
int shrinkFor(QSize full, QSize size);

// The picture the build decoded already, when a JPEG of size full is wanted at about size and the
// file is there; null otherwise (also for a copy of another size, an older build's).
QImage readPreshrunk(const QString &jpegFile, QSize full, QSize size);

// A JPEG's pixel size from its frame header, without a decoder; empty for anything else.
QSize jpegSize(const QString &file);

// A file of the given format read by Qt's own reader (PNG, PPM); null for anything else. Without
// the format given alone, Qt would first load every image format plug-in (the JPEG library with
// its own) to ask them.
QImage readBuiltIn(const QString &file, const char *format);

// The picture in file decoded at 1 / shrink of its size (whole for 1). Null when unreadable.
QImage decodeShrunk(const QString &file, int shrink);

} // namespace AuthImages
