/*
 * Checks SocialLogos::_parseSvgPath and the logo widgets and painters declared alongside it.
 * describe turns a QPainterPath back into a short text form, so expected parse results read as
 * strings. Arcs are instead compared by their end point and bounding box rather than element by
 * element. The widget tests render each logo into a transparent image and judge it by counting
 * fully opaque pixels, checking colours and probing single points. saveShot writes every render to
 * disk for a person to look at; no test reads those files back.
 */
#include "screens/auth/social_logos.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Rounds to four decimals so floating-point noise drops out of the text: -0.14000001 prints as
// -0.14, and -0.00001 prints as 0.
QString number(qreal value)
{
    return QString::number(qRound64(value * 10000) / 10000.0);
}

// "M x y | L x y | C x1 y1 x2 y2 x y", rounded to four decimals.
QString describe(const QPainterPath &path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            parts << u"M %1 %2"_s.arg(number(e.x), number(e.y));
            break;
        case QPainterPath::LineToElement:
            parts << u"L %1 %2"_s.arg(number(e.x), number(e.y));
            break;
        // A cubic is stored as three elements. This one holds the first control point, and the
        // next two hold the second control point and the end, so all three are printed together
        // and the other two are skipped.
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            parts << u"C %1 %2 %3 %4 %5 %6"_s
                         .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x), number(end.y));
            i += 2;
            break;
        }
        // A data element met on its own means a curve was not laid out as three elements. It
        // prints as ? so the mismatch shows in the diff.
        case QPainterPath::CurveToDataElement:
            parts << u"?"_s;
            break;
        }
    }
    return parts.join(u" | "_s);
}

// Each axis is compared separately against the tolerance, which tests a square around the point
// rather than a distance.
bool near(QPointF a, QPointF b, qreal tolerance = 0.01)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background, so only what the widget itself paints
    // becomes opaque on the transparent fill.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Accepts any type with a paint member taking a QPainter and a QSizeF, and paints it into a square
// image of the given side.
QImage renderPainter(const auto &painter, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(side, side));
    return image;
}

// Only fully opaque pixels count, so anti-aliased edge pixels are left out of the totals.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255;
    return count;
}

// Counts exact matches of the whole ARGB value; given an opaque colour, only fully opaque pixels
// of that colour count.
int pixelsOf(const QImage &image, QRgb color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color;
    return count;
}

// Fails on any fully opaque pixel whose RGB differs from the colour, ignoring alpha; partly
// transparent edge pixels are not checked.
bool opaqueOnlyIn(const QImage &image, QColor color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 255 && (p & 0xFFFFFF) != (color.rgb() & 0xFFFFFF))
                return false;
        }
    return true;
}

// Saves the image, and a large copy on a dark ground for a person to look at.
void saveShot(const QImage &image, const QString &name)
{
    // The results of mkpath and save are not checked, so a folder that cannot be written does not
    // fail a test.
    const QString folder = u"/tmp/logo-shots"_s;
    QDir().mkpath(folder);
    image.save(folder + u'/' + name + u".png"_s);
    QImage sheet(256, 256, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xFF2E2D3E));
    QPainter canvas(&sheet);
    // The image is stretched over the whole 256-pixel sheet, so a 16-pixel render is enlarged
    // sixteen-fold.
    canvas.drawImage(QRect(0, 0, 256, 256), image);
    canvas.end();
    sheet.save(folder + u'/' + name + u"-large.png"_s);
}

} // namespace

// QtTest runs the slots in order; each X_data slot supplies the rows for X.
class SocialLogosTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void arcs_data();
    void arcs();
    void googleLogo_data();
    void googleLogo();
    void appleLogo_data();
    void appleLogo();
    void appleShape();
    void appleRepaintTest();
    void facebookLogo();
};

void SocialLogosTest::parse_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("expected");

    // A minus sign starts a new number even with no space before it.
    QTest::newRow("minus ends a number") << u"M1.56-.14"_s << u"M 1.56 -0.14"_s;
    // A second decimal point also starts a new number, and the extra pair after M becomes a line.
    QTest::newRow("second point ends a number") << u"M.25-2.86.69 1"_s << u"M 0.25 -2.86 | L 0.69 1"_s;
    QTest::newRow("1.5.5") << u"M1.5.5"_s << u"M 1.5 0.5"_s;
    QTest::newRow("exponents") << u"M-.5e-3 2e1 L1e+2 3"_s << u"M -0.0005 20 | L 100 3"_s;
    // Only a lower-case e starts an exponent; E is passed over like other letters, which leaves 1
    // and 5.
    QTest::newRow("upper-case E is not an exponent") << u"M1E5"_s << u"M 1 5"_s;
    QTest::newRow("plus signs and commas passed over") << u"M+1,+2 L 3 , 4"_s << u"M 1 2 | L 3 4"_s;
    QTest::newRow("other letters passed over") << u"M1 x 2 y L3 w 4"_s << u"M 1 2 | L 3 4"_s;
    // A relative move at the start counts from the origin, so it equals the absolute one.
    QTest::newRow("relative move at the start") << u"m3 4"_s << u"M 3 4"_s;
    QTest::newRow("pairs after M are lines") << u"M1 1 2 2 3 3"_s << u"M 1 1 | L 2 2 | L 3 3"_s;
    // Pairs after m are relative lines, each from the last point: 1 1, then 3 3, then 6 6.
    QTest::newRow("pairs after m are relative lines") << u"m1 1 2 2 3 3"_s << u"M 1 1 | L 3 3 | L 6 6"_s;
    // The second m is relative to 1 1, which gives 3 3. A move right after another move replaces
    // it in QPainterPath, so only M 3 3 remains.
    QTest::newRow("second m is relative") << u"M1 1 m2 2"_s << u"M 3 3"_s;
    QTest::newRow("L and l") << u"M1 1 L5 5 l1 2"_s << u"M 1 1 | L 5 5 | L 6 7"_s;
    // H and V change one coordinate only: from 5 7, h-1 gives 4 7 and v-2 gives 4 5.
    QTest::newRow("H and V keep the other coordinate") << u"M1 2 H5 V7 h-1 v-2"_s
                                                       << u"M 1 2 | L 5 2 | L 5 7 | L 4 7 | L 4 5"_s;
    QTest::newRow("repeated H") << u"M0 0 H1 2 3"_s << u"M 0 0 | L 1 0 | L 2 0 | L 3 0"_s;
    QTest::newRow("C absolute") << u"M0 0 C1 2 3 4 5 6"_s << u"M 0 0 | C 1 2 3 4 5 6"_s;
    // The extra six numbers form a second relative curve measured from the first curve's end at 15
    // 16, so 1 1 gives 16 17.
    QTest::newRow("c with twelve numbers") << u"M10 10 c1 2 3 4 5 6 1 1 2 2 3 3"_s
                                           << u"M 10 10 | C 11 12 13 14 15 16 | C 16 17 17 18 18 19"_s;
    // Z closes with a line back to the start, and a relative command after it counts from that
    // start: 10 10 plus 5 0 gives 15 10.
    QTest::newRow("relative after Z starts at the figure's start")
        << u"M10 10 L20 10 L20 20 Z l5 0"_s << u"M 10 10 | L 20 10 | L 20 20 | L 10 10 | M 10 10 | L 15 10"_s;
    QTest::newRow("z lower case") << u"M1 1 l2 0 l0 2 z"_s << u"M 1 1 | L 3 1 | L 3 3 | L 1 1"_s;
    QTest::newRow("M after Z") << u"M0 0 L1 0 L1 1 Z M5 5 L6 6"_s << u"M 0 0 | L 1 0 | L 1 1 | L 0 0 | M 5 5 | L 6 6"_s;
    // Unknown command letters are passed over, and their numbers continue the previous command:
    // after L they become lines, after l relative lines.
    QTest::newRow("Q is not a command") << u"M0 0 L1 1 Q2 2 3 3"_s << u"M 0 0 | L 1 1 | L 2 2 | L 3 3"_s;
    QTest::newRow("T is not a command") << u"M0 0 l1 1 T2 2"_s << u"M 0 0 | L 1 1 | L 3 3"_s;
    // S and s use up their numbers and draw nothing; with no letter after s, all eight numbers are
    // consumed.
    QTest::newRow("S numbers are passed over") << u"M0 0 S1 2 3 4 L5 5"_s << u"M 0 0 | L 5 5"_s;
    QTest::newRow("s swallows what follows") << u"M0 0 s1 2 3 4 5 6 7 8"_s << u"M 0 0"_s;
    // Numbers before the first command are dropped.
    QTest::newRow("numbers before the first command") << u"1 2 M3 4"_s << u"M 3 4"_s;
    // An arc with a zero radius becomes a straight line to its end, and an arc ending at its own
    // start adds nothing.
    QTest::newRow("arc with a zero radius is a line") << u"M0 0 A0 5 0 0 1 20 0"_s << u"M 0 0 | L 20 0"_s;
    QTest::newRow("arc to its own start draws nothing") << u"M3 3 A5 5 0 0 1 3 3 L4 4"_s << u"M 3 3 | L 4 4"_s;
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("only garbage") << u"hello, world!"_s << u""_s;

    // Malformed data: too few numbers draw nothing; numbers after a close are dropped.
    QTest::newRow("M with one number") << u"M1"_s << u""_s;
    QTest::newRow("L cut short") << u"M0 0 L1"_s << u"M 0 0"_s;
    QTest::newRow("C cut short by a letter") << u"M0 0 C1 2 3 L4 4"_s << u"M 0 0 | L 4 4"_s;
    QTest::newRow("A cut short") << u"M0 0 A1 2"_s << u"M 0 0"_s;
    // After Z the numbers 7 8 are dropped, and the next command starts from the closed figure's
    // start at 0 0.
    QTest::newRow("numbers after Z") << u"M0 0 L1 0 Z 7 8 L3 3"_s << u"M 0 0 | L 1 0 | L 0 0 | M 0 0 | L 3 3"_s;
    // Commands with no numbers draw nothing, which leaves an empty path.
    QTest::newRow("letters only") << u"MLZ"_s << u""_s;
}

void SocialLogosTest::parse()
{
    QFETCH(QString, data);
    QFETCH(QString, expected);
    // _parseSvgPath is static and is called without any logo object.
    QCOMPARE(describe(SocialLogos::_parseSvgPath(data)), expected);
}

void SocialLogosTest::arcs_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QRectF>("bounds");

    // y grows downwards, so a set sweep flag turns clockwise on screen: over the top here.
    QTest::newRow("half circle, sweep") << u"M0 0 A10 10 0 0 1 20 0"_s << QPointF(20, 0) << QRectF(0, -10, 20, 10);
    QTest::newRow("half circle, no sweep") << u"M0 0 A10 10 0 0 0 20 0"_s << QPointF(20, 0) << QRectF(0, 0, 20, 10);
    // The large-arc flag picks the three-quarter circle around centre 10 0, which spans the full
    // 20 by 20 square from y -10.
    QTest::newRow("large arc") << u"M0 0 A10 10 0 1 1 10 10"_s << QPointF(10, 10) << QRectF(0, -10, 20, 20);
    // Without the flag, the quarter circle around centre 0 10 stays inside 10 by 10.
    QTest::newRow("small arc") << u"M0 0 A10 10 0 0 1 10 10"_s << QPointF(10, 10) << QRectF(0, 0, 10, 10);
    // A radius of 1 cannot reach a point 20 away, so the radii are scaled up until it can, here to
    // 10, which gives the same half circle as the first row.
    QTest::newRow("radii scaled up to reach") << u"M0 0 A1 1 0 0 1 20 0"_s << QPointF(20, 0) << QRectF(0, -10, 20, 10);
    // Only the end point of a relative arc is offset: 10 0 from 10 10 ends at 20 10, over a half
    // circle of radius 5 that rises to y 5.
    QTest::newRow("relative end point only") << u"M10 10 a5 5 0 0 1 10 0"_s << QPointF(20, 10) << QRectF(10, 5, 10, 5);
    // Turned by 90 degrees, the 20 by 10 ellipse stands upright, so the path runs 40 down and 10
    // across to reach 0 40.
    QTest::newRow("rotated ellipse") << u"M0 0 A20 10 90 0 1 0 40"_s << QPointF(0, 40) << QRectF(0, 0, 10, 40);
    // The second group of seven numbers is another arc, from 10 0 to 20 0.
    QTest::newRow("repeated arc") << u"M0 0 A5 5 0 0 1 10 0 5 5 0 0 1 20 0"_s << QPointF(20, 0) << QRectF(0, -5, 20, 5);
}

void SocialLogosTest::arcs()
{
    QFETCH(QString, data);
    QFETCH(QPointF, end);
    QFETCH(QRectF, bounds);
    const QPainterPath path = SocialLogos::_parseSvgPath(data);
    // The path must end where the arc data says, within 0.01; the describe text helps when reading
    // a failure.
    QVERIFY2(near(path.currentPosition(), end), qPrintable(describe(path)));
    const QRectF got = path.boundingRect();
    // Both corners of the bounding box are checked with a looser tolerance of 0.05.
    QVERIFY2(near(got.topLeft(), bounds.topLeft(), 0.05) && near(got.bottomRight(), bounds.bottomRight(), 0.05),
             qPrintable(u"bounds %1 %2 %3 %4"_s
                            .arg(number(got.x()), number(got.y()), number(got.width()), number(got.height()))));
}

void SocialLogosTest::googleLogo_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("16") << 16;
    QTest::newRow("24") << 24;
    QTest::newRow("96") << 96;
}

void SocialLogosTest::googleLogo()
{
    QFETCH(int, side);
    GoogleLogo logo(side);
    QCOMPARE(logo.size(), QSize(side, side));
    const QImage image = render(logo);
    saveShot(image, u"google-%1"_s.arg(side));

    const int opaque = opaquePixels(image);
    // The opaque area must lie between a fifth and three fifths of the square: for side 24, more
    // than 115 and fewer than 345 of its 576 pixels.
    QVERIFY2(opaque > side * side / 5 && opaque < side * side * 3 / 5, qPrintable(QString::number(opaque)));
    // Each of the four colours must appear as at least one exact opaque pixel.
    for (QRgb color : {0xFF4285F4u, 0xFF34A853u, 0xFFFBBC05u, 0xFFEA4335u})
        QVERIFY2(pixelsOf(image, color) > 0, qPrintable(QString::number(color, 16)));
    // The G's ring leaves its centre and the corners empty (non-zero fill of the parsed figures).
    const qreal s = side / 48.0;
    // Points are scaled from a 48-unit design box: for side 24, s is 0.5 and this probe lands on
    // pixel 9, 12.
    QCOMPARE(qAlpha(image.pixel(int(19 * s), int(24 * s))), 0);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(side - 1, side - 1)), 0);
}

void SocialLogosTest::appleLogo_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("16") << 16;
    QTest::newRow("24") << 24;
    QTest::newRow("96") << 96;
}

void SocialLogosTest::appleLogo()
{
    QFETCH(int, side);
    const QColor color(0xFF1E88E5);
    AppleLogo logo(side, color);
    QCOMPARE(logo.size(), QSize(side, side));
    const QImage image = render(logo);
    saveShot(image, u"apple-%1"_s.arg(side));
    const int opaque = opaquePixels(image);
    // The upper bound here is three quarters, looser than the three fifths allowed above.
    QVERIFY2(opaque > side * side / 5 && opaque < side * side * 3 / 4, qPrintable(QString::number(opaque)));
    // Every fully opaque pixel must be the colour passed to the constructor.
    QVERIFY(opaqueOnlyIn(image, color));
}

void SocialLogosTest::appleShape()
{
    // In a 100-pixel image the 100 x 100 box maps one to one.
    const QImage image = renderPainter(AppleLogoPainter(Qt::black), 100);
    // A point counts as filled only when fully opaque, so anti-aliased edges count as empty.
    const auto filled = [&](int x, int y) { return qAlpha(image.pixel(x, y)) == 255; };
    QVERIFY(filled(45, 60));  // body
    QVERIFY(filled(60, 12));  // leaf
    QVERIFY(!filled(84, 52)); // the bite
    QVERIFY(!filled(56, 26)); // between leaf and body
    QVERIFY(!filled(50, 95)); // the dip at the bottom
    QVERIFY(!filled(5, 5));
}

void SocialLogosTest::appleRepaintTest()
{
    const AppleLogoPainter white(Qt::white);
    // Painters of equal colour need no repaint; a different colour does.
    QVERIFY(!AppleLogoPainter(Qt::white).shouldRepaint(white));
    QVERIFY(AppleLogoPainter(Qt::black).shouldRepaint(white));

    AppleLogo logo(24, Qt::white);
    // setColor on the widget must change both the stored colour and what gets drawn.
    logo.setColor(Qt::red);
    QCOMPARE(logo.color(), QColor(Qt::red));
    QVERIFY(opaqueOnlyIn(render(logo), Qt::red));
}

void SocialLogosTest::facebookLogo()
{
    FacebookLogo logo(26, Qt::white);
    QCOMPARE(logo.height(), 26);
    // The height is the given size, while the width comes out narrower than the height.
    QVERIFY(logo.width() > 3 && logo.width() < 26);
    const QImage image = render(logo);
    saveShot(image, u"facebook-26"_s);
    QVERIFY2(opaquePixels(image) > 20, qPrintable(QString::number(opaquePixels(image))));
    QVERIFY(opaqueOnlyIn(image, Qt::white));
}

// QTEST_MAIN creates a full application object, which the widgets rendered here need.
QTEST_MAIN(SocialLogosTest)
#include "tst_social_logos.moc"
