// The pictures of the sign-in screens read without a JPEG decoder where the build decoded them.
#include "screens/auth/auth_widgets.h"
#include "screens/auth/image_shrink.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// ZUNO_DATA_DIR comes from the build, so this points at the app's own background picture.
const QString bundledBackground = QStringLiteral(ZUNO_DATA_DIR "/assets/images/welcome_background.jpg");

// Channels wrap at 256, so neighbouring pixels differ and a picture of the wrong size or content
// shows up in comparisons.
QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

// An empty array stands for a failed write; progressive matters only for the JPEG rows.
QByteArray encoded(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

} // namespace

class TestAuthImages : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;

    // An empty path means the file could not be opened or was written short; writing the same name
    // again replaces the file.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = _dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }

private Q_SLOTS:
    void jpegSizeFromTheFrameHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        const QByteArray baseline = encoded(gradient(QSize(300, 200)), "jpeg");
        QTest::newRow("baseline") << baseline << QSize(300, 200);
        QTest::newRow("progressive") << encoded(gradient(QSize(64, 48)), "jpeg", true) << QSize(64, 48);
        // Twenty bytes stop before the frame header, so no size can be read.
        QTest::newRow("cut before the frame header") << baseline.left(20) << QSize();
        QTest::newRow("png") << encoded(gradient(QSize(10, 10)), "png") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
    }

    void jpegSizeFromTheFrameHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QCOMPARE(AuthImages::jpegSize(file(u"picture"_s, bytes)), size);
    }

    // What the build wrote beside the background is the very picture the decoder gives at a
    // quarter of its size, and a screen that wants that size gets it.
    void bundledQuarterIsTheDecodersQuarter()
    {
        // The stored copy exists only when the build produced it, so without it the test is
        // skipped rather than failed.
        if (!QFile::exists(AuthImages::preshrunkFile(bundledBackground)))
            QSKIP("the bundle's images are not built");
        const QImage decoded = AuthImages::decodeShrunk(bundledBackground, AuthImages::preshrunkFactor);
        QVERIFY(!decoded.isNull());
        const QImage stored = AuthImages::readBuiltIn(AuthImages::preshrunkFile(bundledBackground), "ppm");
        QCOMPARE(stored.size(), decoded.size());
        QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), decoded.convertToFormat(QImage::Format_RGB32));

        const QSize full = AuthImages::jpegSize(bundledBackground);
        // A fifth of the full size is smaller than a quarter, and shrinkFor still picks the
        // quarter factor, so readImage gives back the stored copy unchanged.
        QCOMPARE(AuthImages::shrinkFor(full, full / 5), AuthImages::preshrunkFactor);
        QCOMPARE(AuthUi::readImage(bundledBackground, full / 5), stored);
    }

    // A stored copy of another size (an older build's) is not taken; the JPEG is decoded instead,
    // and a size that needs another shrink never looks at the copy.
    void otherSizesDecodeTheJpeg_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("expected");
        // A 400×300 JPEG asked for at 80×60 shrinks to the quarter, 100×75; the 7×7 copy does not
        // match that size, so the JPEG is decoded. 150×110 gets the half, 200×150, and no size
        // gives the whole picture.
        QTest::newRow("quarter, stale copy") << QSize(80, 60) << QSize(100, 75);
        QTest::newRow("half") << QSize(150, 110) << QSize(200, 150);
        QTest::newRow("whole") << QSize(400, 300) << QSize(400, 300);
        QTest::newRow("no size") << QSize() << QSize(400, 300);
    }

    void otherSizesDecodeTheJpeg()
    {
        QFETCH(QSize, wanted);
        QFETCH(QSize, expected);
        const QString jpeg = file(u"photo.jpg"_s, encoded(gradient(QSize(400, 300)), "jpeg"));
        // A 7×7 copy beside the JPEG, named like a stored quarter; no row may return it.
        QVERIFY(!file(u"photo.jpg.quarter.ppm"_s, encoded(gradient(QSize(7, 7)), "ppm")).isEmpty());
        QCOMPARE(AuthUi::readImage(jpeg, wanted).size(), expected);
    }
};

int main(int argc, char **argv)
{
    // The offscreen platform is set before QGuiApplication exists, so the test needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestAuthImages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_auth_images.moc"
