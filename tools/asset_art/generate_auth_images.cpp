// Draws our own artwork for the sign-in screens: an abstract dark navy and indigo background with
// soft light shapes, and the logo mark (a rounded "V" in white on transparent). Deterministic: the
// same build of Qt gives the same files.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void softGlow(QPainter &p, QPointF centre, qreal radius, QColor colour, qreal strength)
{
    QRadialGradient g(centre, radius);
    QColor c = colour;
    c.setAlphaF(strength);
    g.setColorAt(0.0, c);
    c.setAlphaF(strength * 0.45);
    g.setColorAt(0.45, c);
    c.setAlphaF(0.0);
    g.setColorAt(1.0, c);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

QImage background(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient base(0, 0, w, h);
    base.setColorAt(0.0, QColor(0x0A, 0x0E, 0x2A));
    base.setColorAt(0.55, QColor(0x13, 0x12, 0x3A));
    base.setColorAt(1.0, QColor(0x1C, 0x10, 0x3C));
    p.fillRect(image.rect(), base);

    p.setCompositionMode(QPainter::CompositionMode_Screen);
    softGlow(p, {0.18 * w, 0.24 * h}, 0.46 * w, QColor(0x4B, 0x3F, 0xD0), 0.55);
    softGlow(p, {0.86 * w, 0.34 * h}, 0.38 * w, QColor(0x2C, 0x7F, 0xD6), 0.42);
    softGlow(p, {0.55 * w, 1.02 * h}, 0.50 * w, QColor(0x7A, 0x3A, 0xC8), 0.40);
    softGlow(p, {0.68 * w, 0.08 * h}, 0.20 * w, QColor(0x9C, 0x8C, 0xFF), 0.30);
    softGlow(p, {0.08 * w, 0.88 * h}, 0.24 * w, QColor(0x1F, 0x9F, 0xD0), 0.26);
    softGlow(p, {0.42 * w, 0.46 * h}, 0.16 * w, QColor(0xE0, 0x9A, 0xFF), 0.14);

    // Two wide beams of light across the picture.
    for (const auto &[angle, offset, alpha] : {std::tuple{-28.0, -0.10, 0.10}, std::tuple{-24.0, 0.22, 0.06}}) {
        p.save();
        p.translate(w / 2.0, h / 2.0);
        p.rotate(angle);
        QLinearGradient beam(0, (offset - 0.09) * h, 0, (offset + 0.09) * h);
        beam.setColorAt(0.0, QColor(255, 255, 255, 0));
        beam.setColorAt(0.5, QColor(255, 255, 255, int(255 * alpha)));
        beam.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(-w, (offset - 0.09) * h, 2.0 * w, 0.18 * h), beam);
        p.restore();
    }

    // Thin arcs, like rings of light seen at an angle.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(Qt::NoBrush);
    for (const auto &[cx, cy, rx, ry, alpha] :
         {std::tuple{0.30, 0.70, 0.70, 0.30, 22}, std::tuple{0.75, 0.25, 0.55, 0.22, 18},
          std::tuple{0.50, 0.55, 0.95, 0.42, 12}}) {
        p.setPen(QPen(QColor(200, 210, 255, alpha), 2.5));
        p.drawEllipse(QPointF(cx * w, cy * h), rx * w, ry * h);
    }

    // Soft bokeh dots.
    QRandomGenerator random(20240611);
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    for (int i = 0; i < 34; ++i) {
        const QPointF centre(random.bounded(w), random.bounded(h));
        const qreal radius = 12 + random.bounded(70);
        const QColor colour = (i % 3 == 0) ? QColor(0x8F, 0xC8, 0xFF) : QColor(0xC9, 0xB8, 0xFF);
        softGlow(p, centre, radius, colour, 0.10 + random.bounded(0.18));
    }
    p.end();

    // A little grain keeps the gradients from banding.
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(random.bounded(5)) - 2;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

QImage logo(int height)
{
    // The mark in a 480 x 440 box: a bold rounded V, its right arm a shade lighter, and a dot above
    // the point of the V.
    const qreal s = height / 440.0;
    QImage image(int(std::ceil(480 * s)), height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(s, s);
    const qreal stroke = 92;
    QPen pen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    QPainterPath right;
    right.moveTo(240, 390);
    right.lineTo(434, 46);
    p.setPen(QPen(QColor(255, 255, 255, 190), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(right);

    QPainterPath left;
    left.moveTo(46, 46);
    left.lineTo(240, 390);
    p.setPen(pen);
    p.drawPath(left);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(240, 78), 40, 40);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: generate_auth_images <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path()))
        return 1;
    const bool ok = background(1920, 1080).save(out.filePath(u"welcome_background.jpg"_s), "JPG", 86)
                    && logo(440).save(out.filePath(u"vantry_logo.png"_s), "PNG");
    return ok ? 0 : 1;
}
