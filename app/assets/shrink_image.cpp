// Build step: a JPEG asset decoded at a quarter of its size, as the screens decode it for an
// ordinary screen, written as plain pixels (PPM) beside it. Reading that file at start needs no JPEG
// decoder (its plug-in and library stay unloaded) and gives the very same pixels.
// Usage: zuno_shrink_image <in.jpg> <out.ppm>
#include "screens/auth/image_shrink.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <in.jpg> <out.ppm>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QImage image = AuthImages::decodeShrunk(in, AuthImages::preshrunkFactor);
    if (image.isNull()) {
        std::fprintf(stderr, "%s: cannot decode %s\n", argv[0], argv[1]);
        return 1;
    }
    QImageWriter writer(out, "ppm");
    if (!writer.write(image)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
