/*
 * Draws the sign-in provider marks. A small SVG path reader turns path strings into a
 * QPainterPath: the tokenizer splits the text into command letters and numbers, and the parser
 * walks those tokens while tracking the current point, turning arcs into cubic segments. The
 * Google painter parses its four coloured part strings on every paint and fills them, scaled from
 * a 48-unit box. The Apple painter builds its two shapes directly from cubic curves. The Facebook
 * mark is a font glyph whose box is measured from font metrics, and each widget fixes its size
 * from its size hint at construction.
 */
#include "screens/auth/social_logos.h"

#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QRegularExpression>
#include <QtMath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace SocialLogos {

namespace {

// One item of path data, either a command letter or a number but never both; a default-constructed
// QChar marks a number.
struct Token
{
    QChar command; // null for a number
    double number = 0;

    bool isNumber() const { return command.isNull(); }
};

// Only letters of the supported set and numbers are matched, so commas, spaces and other letters
// are skipped. A minus or a second dot starts a new number, so "l3-.5" gives l, 3, -0.5, and
// "1.5.5" gives 1.5 and 0.5. A dropped letter's numbers then repeat whatever command came before
// it.
QList<Token> tokenize(QStringView data)
{
    // [0-9] rather than \d: only ASCII digits make a number.
    static const QRegularExpression pattern(
        u"([MmLlHhVvCcSsAaZz])|(-?[0-9]*\\.?[0-9]+(?:e[-+]?[0-9]+)?)"_s);
    const QString text = data.toString();
    QList<Token> tokens;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Group 1 is the letter alternative; otherwise group 2 matched a number.
        if (match.hasCaptured(1))
            tokens.append({match.capturedView(1).front(), 0});
        else
            tokens.append({QChar(), match.capturedView(2).toDouble()});
    }
    return tokens;
}

// How many numbers one use of the command takes. It is 0 for Z, for S and s, for a null QChar and
// for any other letter, which sends the parser to its pass-over branch.
int numberCount(QChar command)
{
    switch (command.toUpper().unicode()) {
    case 'M':
    case 'L':
        return 2;
    case 'H':
    case 'V':
        return 1;
    case 'C':
        return 6;
    case 'A':
        return 7;
    default:
        return 0;
    }
}

// Signed angle from u to v in radians, in (-π, π]. It is the atan2 of the cross and dot products,
// so neither vector has to be of unit length.
double vectorAngle(double ux, double uy, double vx, double vy)
{
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

// The elliptical arc from `from` to `to` (SVG 1.1, F.6.5 and F.6.6), as cubic segments of at
// most a quarter turn each. Radii too small to reach the end point are scaled up; a zero radius
// gives a straight line; an arc to the point it starts from draws nothing.
void arcTo(QPainterPath &path, QPointF from, double rx, double ry, double rotationDegrees, bool largeArc,
           bool sweep, QPointF to)
{
    // Equal endpoints would make x1 and y1 both zero and leave the centre undefined.
    if (from == to)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = qDegreesToRadians(rotationDegrees);
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    // Half the chord, turned by -phi into the ellipse's own axes, so the steps that follow work on
    // an unrotated ellipse.
    const double dx = (from.x() - to.x()) / 2;
    const double dy = (from.y() - to.y()) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;

    // A lambda above 1 means the ellipse cannot span the chord. Scaling both radii by sqrt(lambda)
    // makes it just fit, which drives the numerator below to zero and puts the centre at the
    // chord's midpoint.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    // Squared scale of the midpoint-to-centre offset. max(0, …) absorbs small negative rounding
    // left after scaling, and the denominator is zero only when x1 and y1 are both zero.
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double factor = denominator == 0 ? 0 : std::sqrt(std::max(0.0, numerator / denominator));
    // Two centres fit the chord; equal flags choose the one given by the negative root.
    if (largeArc == sweep)
        factor = -factor;
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    // The centre is turned back by phi and moved to the chord's midpoint. Example: from (0,0) to
    // (2,0) with rx = ry = 1 and no rotation gives x1 = -1, y1 = 0, lambda = 1 and a numerator of
    // 0, so the centre is (1,0).
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;

    // Start angle and sweep on the unit circle. In the example, theta1 = π and delta = π; with
    // sweep false, delta becomes -π.
    const double theta1 = vectorAngle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = vectorAngle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    // The sign of delta must follow the sweep flag; adding or subtracting one full turn corrects
    // it, so delta lies within (-2π, 2π).
    if (!sweep && delta > 0)
        delta -= 2 * M_PI;
    else if (sweep && delta < 0)
        delta += 2 * M_PI;

    // Scales a unit-circle vector to the ellipse and turns it by the rotation.
    const auto onEllipse = [&](double ux, double uy) {
        return QPointF(cosPhi * rx * ux - sinPhi * ry * uy, sinPhi * rx * ux + cosPhi * ry * uy);
    };
    const QPointF centre(cx, cy);
    // One cubic per quarter turn or less; the 1e-9 keeps an exact multiple of a quarter turn from
    // rounding up. The example's -π gives ceil(2 - 1e-9) = 2 segments of -π/2 each.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9)));
    const double step = delta / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4); // control-arm length of a cubic circle arc
    QPointF start = from;
    for (int i = 1; i <= segments; ++i) {
        const double a0 = theta1 + (i - 1) * step;
        const double a1 = theta1 + i * step;
        // The last segment ends exactly at `to`, so rounding in the angle sum cannot leave a gap
        // before the next command.
        const QPointF end = i == segments ? to : centre + onEllipse(std::cos(a1), std::sin(a1));
        // Both control points lie along the tangents at the segment's ends, k times the
        // ellipse-scaled tangent away from them.
        const QPointF c1 = start + k * onEllipse(-std::sin(a0), std::cos(a0));
        const QPointF c2 = centre + onEllipse(std::cos(a1), std::sin(a1)) - k * onEllipse(-std::sin(a1), std::cos(a1));
        path.cubicTo(c1, c2, end);
        start = end;
    }
}

} // namespace

// The current command persists between tokens: numbers with no letter before them repeat it, and
// after M or m it becomes L or l, so further pairs draw lines. Every pass consumes at least one
// token, so the loop always ends.
QPainterPath _parseSvgPath(QStringView data)
{
    const QList<Token> tokens = tokenize(data);
    QPainterPath path;
    QChar command;
    qsizetype index = 0;
    QPointF current(0, 0);
    QPointF figureStart(0, 0);
    bool reopen = false; // after a close, the next drawing starts a figure at `current`

    // Every drawing command calls this, so the first drawing after Z starts a new subpath at the
    // figure's start instead of extending the closed one.
    const auto beforeDrawing = [&] {
        if (reopen) {
            path.moveTo(current);
            reopen = false;
        }
    };

    while (index < tokens.size()) {
        bool tookLetter = false;
        if (!tokens[index].isNumber()) {
            command = tokens[index].command;
            ++index;
            tookLetter = true;
        }
        const bool relative = command.isLower();
        const QChar upper = command.toUpper();

        // All of a command's numbers are checked before any is read, so n() never indexes past the
        // list or into a letter.
        const int needed = numberCount(command);
        if (needed > 0) {
            bool enough = index + needed <= tokens.size();
            for (qsizetype i = index; enough && i < index + needed; ++i)
                enough = tokens[i].isNumber();
            if (!enough) {
                // Too few numbers: drop them up to the next letter and draw nothing.
                while (index < tokens.size() && tokens[index].isNumber())
                    ++index;
                continue;
            }
        }
        const auto n = [&](int offset) { return tokens[index + offset].number; };
        // Lowercase commands are relative to the current point; H and V use only the matching
        // coordinate of base.
        const QPointF base = relative ? current : QPointF(0, 0);

        switch (upper.unicode()) {
        case 'M':
            // Example: "M10 10 5 0" moves to (10,10) and then, acting as L, draws to (5,0). With
            // "m", the second pair is relative and reaches (15,10).
            current = base + QPointF(n(0), n(1));
            path.moveTo(current);
            // A move cancels a pending reopen, because it starts its own subpath.
            reopen = false;
            figureStart = current;
            index += 2;
            command = relative ? u'l' : u'L';
            break;
        case 'L':
            beforeDrawing();
            current = base + QPointF(n(0), n(1));
            path.lineTo(current);
            index += 2;
            break;
        case 'H':
            beforeDrawing();
            current.setX(base.x() + n(0));
            path.lineTo(current);
            index += 1;
            break;
        case 'V':
            beforeDrawing();
            current.setY(base.y() + n(0));
            path.lineTo(current);
            index += 1;
            break;
        case 'C': {
            beforeDrawing();
            const QPointF c1 = base + QPointF(n(0), n(1));
            const QPointF c2 = base + QPointF(n(2), n(3));
            current = base + QPointF(n(4), n(5));
            path.cubicTo(c1, c2, current);
            index += 6;
            break;
        }
        case 'A': {
            beforeDrawing();
            const QPointF end = base + QPointF(n(5), n(6));
            // Any nonzero number counts as a set flag; the end point follows the same relative
            // rule as the other commands.
            arcTo(path, current, n(0), n(1), n(2), n(3) != 0, n(4) != 0, end);
            current = end;
            index += 7;
            break;
        }
        case 'Z':
            // Only the letter itself closes. The current point returns to the figure's start,
            // since later relative commands measure from there.
            if (tookLetter) {
                path.closeSubpath();
                reopen = true;
                current = figureStart;
            } else {
                ++index; // a number after a close belongs to no command
            }
            break;
        default:
            // S and s, and numbers before the first command: passed over one number at a time.
            if (index < tokens.size() && tokens[index].isNumber())
                ++index;
            break;
        }
    }
    return path;
}

} // namespace SocialLogos

namespace {

// Google's "G", in a 48 x 48 box: right part with the crossbar, bottom, left, top.
constexpr const char *googleBlue =
    "M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6"
    "c4.51-4.18 7.09-10.36 7.09-17.65z";
constexpr const char *googleGreen =
    "M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91"
    "l-7.98 6.19C6.51 42.62 14.62 48 24 48z";
constexpr const char *googleYellow =
    "M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59c0-1.6.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24"
    "c0 3.88.92 7.54 2.56 10.78l7.97-6.19z";
constexpr const char *googleRed =
    "M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22"
    "l7.98 6.19C12.43 13.72 17.74 9.5 24 9.5z";

// Fills with no outline, so the shape's edge is exactly the path; the antialiasing comes from the
// render hint the callers set.
void fillAntialiased(QPainter &canvas, const QPainterPath &path, const QColor &color)
{
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(color);
    canvas.drawPath(path);
}

} // namespace

void GoogleLogoPainter::paint(QPainter &canvas, const QSizeF &size) const
{
    struct Part
    {
        const char *data;
        QRgb color;
    };
    // Drawn in this order, so a later part covers an earlier one where they overlap.
    static constexpr Part parts[] = {
        {googleBlue, 0xFF4285F4},
        {googleGreen, 0xFF34A853},
        {googleYellow, 0xFFFBBC05},
        {googleRed, 0xFFEA4335},
    };
    // save and restore keep the render hint, the scale, the pen and the brush from leaking into
    // the caller's painter.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // Only the width sets the scale, so a non-square area still gets a square drawing whose side
    // equals the width.
    const qreal scale = size.width() / 48.0;
    canvas.scale(scale, scale);
    for (const Part &part : parts) {
        // The strings are parsed again on every paint; nothing is cached.
        const QPainterPath path = SocialLogos::_parseSvgPath(QString::fromLatin1(part.data));
        fillAntialiased(canvas, path, QColor::fromRgba(part.color));
    }
    canvas.restore();
}

bool GoogleLogoPainter::shouldRepaint(const GoogleLogoPainter &) const { return false; }

AppleLogoPainter::AppleLogoPainter(QColor color)
    : color(color)
{
}

void AppleLogoPainter::paint(QPainter &canvas, const QSizeF &size) const
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // The coordinates below use a 100-unit box; a 24-pixel widget, for example, gets a scale of
    // 0.24.
    const qreal scale = size.width() / 100.0;
    canvas.scale(scale, scale);

    // The body, clockwise from the dip at the top; the bite sits on the right.
    QPainterPath body;
    body.moveTo(50, 30);
    body.cubicTo(54, 30.5, 59, 25.5, 66, 25.5);
    body.cubicTo(73, 25.5, 80, 29, 84, 34.5);
    body.cubicTo(78.5, 38, 75, 44.5, 75, 52);
    body.cubicTo(75, 61, 80, 68.5, 86, 71);
    body.cubicTo(84, 77, 81, 82.5, 77, 87);
    body.cubicTo(73, 92, 68.5, 96, 63, 96);
    body.cubicTo(58.5, 96, 55, 92, 50, 92);
    body.cubicTo(45, 92, 41.5, 96, 37, 96);
    body.cubicTo(30, 96, 24, 89, 20, 83);
    body.cubicTo(15, 76, 12, 67, 12, 58);
    body.cubicTo(12, 40, 21, 28, 31, 28);
    body.cubicTo(39, 28, 45, 30, 50, 30);
    body.closeSubpath();

    // The leaf is filled as its own path, so its fill does not depend on how it combines with the
    // body.
    QPainterPath leaf;
    leaf.moveTo(50, 24);
    leaf.cubicTo(50, 18, 52, 14, 55, 11);
    leaf.cubicTo(58, 8, 63, 5.5, 67, 5);
    leaf.cubicTo(67.5, 11, 65, 16, 62, 19);
    leaf.cubicTo(58.5, 22, 54, 24, 50, 24);
    leaf.closeSubpath();

    fillAntialiased(canvas, body, color);
    fillAntialiased(canvas, leaf, color);
    canvas.restore();
}

// The colour is the only input that changes the drawing.
bool AppleLogoPainter::shouldRepaint(const AppleLogoPainter &oldPainter) const
{
    return oldPainter.color != color;
}

GoogleLogo::GoogleLogo(qreal size, QWidget *parent)
    : QWidget(parent)
    , _size(size)
{
    // The widget is fixed to its hint once, and _size is not changed anywhere afterwards.
    setFixedSize(sizeHint());
}

// toSize rounds, so a size of 24.4 gives a 24 x 24 widget.
QSize GoogleLogo::sizeHint() const { return QSizeF(_size, _size).toSize(); }

void GoogleLogo::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    GoogleLogoPainter().paint(canvas, QSizeF(_size, _size));
}

AppleLogo::AppleLogo(qreal size, QColor color, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _painter(color)
{
    setFixedSize(sizeHint());
}

void AppleLogo::setColor(QColor color)
{
    // The comparison has to happen before the assignment; afterwards the two painters would always
    // match and no update would ever be scheduled.
    const AppleLogoPainter replacement(color);
    const bool repaint = replacement.shouldRepaint(_painter);
    _painter = replacement;
    if (repaint)
        update();
}

QSize AppleLogo::sizeHint() const { return QSizeF(_size, _size).toSize(); }

void AppleLogo::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    _painter.paint(canvas, QSizeF(_size, _size));
}

FacebookLogo::FacebookLogo(qreal size, QColor color, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _color(color)
{
    setFixedSize(sizeHint());
}

// setPixelSize needs a positive value, so any size below 0.5 still yields 1 pixel.
QFont FacebookLogo::letterFont() const
{
    QFont font(u"Helvetica"_s);
    font.setPixelSize(qMax(1, qRound(_size)));
    font.setWeight(QFont::Black);
    return font;
}

QRectF FacebookLogo::letterRect() const
{
    const QFont font = letterFont();
    const QFontMetricsF metrics(font);
    // A line height of exactly the font size: ascent and descent shrink in proportion.
    const qreal extent = metrics.ascent() + metrics.descent();
    // The baseline is placed so that ascent and descent split _size in their own ratio. Example:
    // with size 26, ascent 24 and descent 8, the extent is 32 and the baseline is 26 × 24 / 32 =
    // 19.5. A zero extent puts the baseline at the bottom edge.
    const qreal baseline = extent > 0 ? _size * metrics.ascent() / extent : _size;
    // A heavy "f" overhangs its advance; the box covers its ink too, so nothing is cut off.
    const QRectF ink = metrics.tightBoundingRect(u"f"_s).translated(0, baseline).adjusted(-1, -1, 1, 1);
    return QRectF(0, 0, metrics.horizontalAdvance(u"f"_s), _size).united(ink);
}

QSize FacebookLogo::sizeHint() const
{
    // At least 1 x 1, so the widget never collapses.
    return letterRect().size().toSize().expandedTo(QSize(1, 1));
}

void FacebookLogo::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = letterFont();
    const QFontMetricsF metrics(font);
    const qreal extent = metrics.ascent() + metrics.descent();
    // This must match the calculation in letterRect, or the glyph and its box disagree.
    const qreal baseline = extent > 0 ? _size * metrics.ascent() / extent : _size;
    const QRectF box = letterRect();
    canvas.setFont(font);
    canvas.setPen(_color);
    // The drawing is shifted so the box's top-left corner is the widget's origin. If the ink
    // starts 2 pixels left of the pen, box.left() is -2 and the text is drawn at x = 2.
    canvas.drawText(QPointF(-box.left(), baseline - box.top()), u"f"_s);
}
