/*
 * Draws named icons by writing the name as text in an icon font whose ligatures shape it into one
 * glyph. When no font is found, it draws hand-made strokes for a few names and a rounded square
 * for any other name. Two families are found lazily and kept in one shared state: a regular one
 * and an outlined one, along with a per-name record of whether the outlined font draws that name
 * as one glyph. The first lookup connects to the application's font database signal, so that
 * failed lookups are retried and the glyph record is dropped when fonts are added. Icon::paint is
 * the one drawing path: pixmap renders it into a transparent pixmap, icon builds a QIcon from such
 * pixmaps, and IconView paints it over an optional background shape.
 */
#include "toolkit/icon.h"

#include "toolkit/theme.h"

#include <engine/fonts.h>

#include <QCoreApplication>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

const QString outlinedFamilyName = u"Material Symbols Outlined"_s;
const QString outlinedFileName = u"MaterialSymbolsOutlined.ttf"_s;

// The tried flags record that a lookup ran, so an empty family after one means none was found
// rather than not yet looked for; watching keeps the signal connected at most once.
struct FontState
{
    bool tried = false;
    QString family;
    bool outlinedTried = false;
    QString outlinedFamily;
    QHash<QString, bool> outlinedGlyphs; // icon name -> the outlined font draws it as one glyph
    bool watching = false;
};

FontState &fontState()
{
    // A function-local static, so every caller shares one state, created on first use.
    static FontState state;
    return state;
}

// The family of the first of the files that exists and loads; empty when none does.
QString firstFamily(const QStringList &files)
{
    for (const QString &file : files) {
        if (!QFile::exists(file))
            continue;
        // The first family a file registers is taken; a file that exists but registers no family
        // falls through to the next candidate.
        if (const QStringList families = engine::addFontFile(file); !families.isEmpty())
            return families.first();
    }
    return {};
}

// Fonts added later (the engine's bundle, a test's folder) are picked up at the next paint.
void watchFontDatabase()
{
    FontState &st = fontState();
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a QGuiApplication nothing is connected and the flag stays false, so a later call
    // made after the application exists can still connect.
    if (st.watching || !app)
        return;
    st.watching = true;
    QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] {
        FontState &state = fontState();
        // Only lookups that found nothing are reset; a family already found is kept. The glyph
        // record is cleared because a new font can change how a name shapes.
        if (state.family.isEmpty())
            state.tried = false;
        if (state.outlinedFamily.isEmpty())
            state.outlinedTried = false;
        state.outlinedGlyphs.clear();
    });
}

void ensureFont()
{
    FontState &st = fontState();
    if (st.tried)
        return;
    watchFontDatabase();
    // Set before loading, so a lookup that finds nothing is not repeated on every paint, only
    // after the font database changes.
    st.tried = true;
    // A family already registered under this name is used without loading any file.
    if (QFontDatabase::families().contains(u"Material Icons"_s)) {
        st.family = u"Material Icons"_s;
        return;
    }
    Icon::loadFont();
}

void ensureOutlinedFont()
{
    FontState &st = fontState();
    if (st.outlinedTried)
        return;
    watchFontDatabase();
    // outlinedTried is set by loadOutlinedFont, not here.
    Icon::loadOutlinedFont();
}

QFont iconFont(const QString &family, qreal pixelSize)
{
    QFont f(family);
    // Rounded and held to at least 1 px: a rect 0.4 px high still gets a 1 px font.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // No merging, so names the family lacks are not completed from other fonts, which would draw
    // them as plain letters.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The name shapes into one real glyph (its ligature), not into letters.
bool drawsAsOneGlyph(const QString &family, const QString &name)
{
    // The size only has to be valid; the answer is cached per name, whatever size is later
    // painted.
    QTextLayout layout(name, iconFont(family, 24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Several runs mean the text was split across fonts, and a different family means a fallback
    // font shaped it; either way it is not the icon.
    if (runs.size() != 1 || runs.first().rawFont().familyName() != family)
        return false;
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    // Glyph index 0 is the font's missing-glyph, so a single glyph 0 does not count.
    return glyphs.size() == 1 && glyphs.first() != 0;
}

// Hand-drawn stand-ins for the icons every screen needs, for machines without the font.
bool paintFallback(QPainter *p, const QRectF &r, const QString &name, const QColor &color)
{
    // One unit of the 24-unit grid scales to the rect's width: at 48 px wide, u is 2 and the pen
    // is 4 px. Both axes use u, so a tall rect gets the drawing at its top.
    const qreal u = r.width() / 24.0;
    auto pt = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    QPen pen(color, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    if (name == u"close") {
        p->drawLine(pt(6, 6), pt(18, 18));
        p->drawLine(pt(18, 6), pt(6, 18));
    } else if (name == u"arrow_back") {
        p->drawLine(pt(5, 12), pt(19, 12));
        p->drawPolyline(QList<QPointF>{pt(11, 6), pt(5, 12), pt(11, 18)});
    } else if (name == u"check") {
        p->drawPolyline(QList<QPointF>{pt(5, 12.5), pt(9.5, 17), pt(19, 7.5)});
    } else if (name == u"add") {
        p->drawLine(pt(12, 5), pt(12, 19));
        p->drawLine(pt(5, 12), pt(19, 12));
    } else if (name == u"chevron_right") {
        p->drawPolyline(QList<QPointF>{pt(9.5, 6), pt(15.5, 12), pt(9.5, 18)});
    } else if (name == u"more_vert") {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        for (qreal y : {6.0, 12.0, 18.0})
            p->drawEllipse(pt(12, y), 2 * u, 2 * u);
    } else if (name == u"visibility" || name == u"visibility_off") {
        QPainterPath eye;
        eye.moveTo(pt(2.5, 12));
        eye.quadTo(pt(12, 2), pt(21.5, 12));
        eye.quadTo(pt(12, 22), pt(2.5, 12));
        p->drawPath(eye);
        p->drawEllipse(pt(12, 12), 3 * u, 3 * u);
        if (name == u"visibility_off")
            p->drawLine(pt(4, 4), pt(20, 20));
    } else {
        // An unknown name draws nothing and returns false, so the caller draws its placeholder.
        return false;
    }
    return true;
}

} // namespace

bool Icon::loadFont(const QString &path)
{
    FontState &st = fontState();
    st.tried = true;
    // Candidates are tried in order: the given path, the bundle folder beside the executable, then
    // the system's copy.
    QStringList candidates;
    if (!path.isEmpty())
        candidates << path;
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        candidates << dir + u"/data/assets/fonts/MaterialIcons-Regular.ttf"_s;
    }
    // The system's copy, where there is one, stands in for a bundle without the font.
    candidates << u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s;
    if (const QString family = firstFamily(candidates); !family.isEmpty()) {
        st.family = family;
        return true;
    }
    // When no candidate loads, a family found earlier is kept and still counts as success.
    return !st.family.isEmpty();
}

bool Icon::loadOutlinedFont(const QString &path)
{
    FontState &st = fontState();
    st.outlinedTried = true;
    // Cleared because the outlined family may change with this load.
    st.outlinedGlyphs.clear();
    QStringList candidates;
    if (!path.isEmpty())
        candidates << path;
    // Loaded already, by the engine from the bundle or by whoever loaded a font folder.
    if (path.isEmpty() && QFontDatabase::families().contains(outlinedFamilyName)) {
        st.outlinedFamily = outlinedFamilyName;
        return true;
    }
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + u"/data/assets/fonts/"_s + outlinedFileName;
    if (const QString family = firstFamily(candidates); !family.isEmpty()) {
        st.outlinedFamily = family;
        return true;
    }
    return !st.outlinedFamily.isEmpty();
}

bool Icon::outlinedFontAvailable()
{
    ensureOutlinedFont();
    return !fontState().outlinedFamily.isEmpty();
}

QString Icon::outlinedFontFamily()
{
    ensureOutlinedFont();
    return fontState().outlinedFamily;
}

bool Icon::hasOutlined(const QString &name)
{
    const QString family = outlinedFontFamily();
    if (family.isEmpty() || name.isEmpty())
        return false;
    FontState &st = fontState();
    auto it = st.outlinedGlyphs.constFind(name);
    // Shaped once per name; the result lasts until the font database changes or the outlined font
    // is loaded again.
    if (it == st.outlinedGlyphs.cend())
        it = st.outlinedGlyphs.insert(name, drawsAsOneGlyph(family, name));
    return *it;
}

bool Icon::fontAvailable()
{
    ensureFont();
    return !fontState().family.isEmpty();
}

QString Icon::fontFamily()
{
    ensureFont();
    return fontState().family;
}

void Icon::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color, IconStyle style)
{
    if (name.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The outlined style falls back to the regular family for names the outlined font cannot draw
    // as one glyph.
    const QString family = style == IconStyle::outlined && hasOutlined(name) ? outlinedFontFamily() : fontFamily();
    if (!family.isEmpty()) {
        painter->setFont(iconFont(family, rect.height()));
        painter->setPen(color);
        painter->drawText(rect, Qt::AlignCenter, name);
    } else if (!paintFallback(painter, rect, name, color)) {
        // Placeholder: a rounded square inset by a quarter of the width on each side. At 24 px, m
        // is 6, giving a 12 px square with a 2 px pen.
        const qreal m = rect.width() * 0.25;
        painter->setPen(QPen(color, qMax<qreal>(1.5, rect.width() / 12)));
        painter->drawRoundedRect(rect.adjusted(m, m, -m, -m), m / 2, m / 2);
    }
    painter->restore();
}

QPixmap Icon::pixmap(const QString &name, int size, const QColor &color, qreal dpr, IconStyle style)
{
    // Physical pixels are size times dpr: 24 at 2.0 gives 48 × 48 pixels shown as 24 logical ones.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRectF(0, 0, size, size), name, color, style);
    return pm;
}

QIcon Icon::icon(const QString &name, const QColor &color, int size, std::optional<QColor> disabledColor,
                 IconStyle style)
{
    QIcon icon;
    // Without an explicit colour, disabled is the same colour at 0.38 opacity.
    const QColor disabled = disabledColor.value_or(withOpacity(color, 0.38));
    // Both ratios are added, so the QIcon has a sharp pixmap for standard and double-density
    // screens; Normal, Active and Selected share one pixmap.
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap normal = pixmap(name, size, color, dpr, style);
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(normal, QIcon::Active);
        icon.addPixmap(normal, QIcon::Selected);
        icon.addPixmap(pixmap(name, size, disabled, dpr, style), QIcon::Disabled);
    }
    return icon;
}

IconView::IconView(const QString &name, int size, QWidget *parent)
    : QWidget(parent)
    , _name(name)
    , _size(size)
    , _color(ColorRole::onSurfaceVariant)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setName(const QString &name)
{
    _name = name;
    update();
}

void IconView::setIconStyle(IconStyle style)
{
    _style = style;
    update();
}

void IconView::setIconSize(int size)
{
    _size = size;
    updateGeometry();
    update();
}

void IconView::setColor(const ColorRef &color)
{
    // An unset colour goes back to the default role rather than leaving the view without a colour.
    _color = color.isSet() ? color : ColorRef(ColorRole::onSurfaceVariant);
    update();
}

void IconView::setBackground(const ColorRef &color, int diameter, qreal radius)
{
    _background = color;
    _diameter = diameter;
    _radius = radius;
    updateGeometry();
    update();
}

QSize IconView::sizeHint() const
{
    // The hint is the larger of the icon and, when a background is set, its diameter.
    const int d = qMax(_size, _background.isSet() ? _diameter : 0);
    return {d, d};
}

void IconView::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect();
    if (_background.isSet()) {
        // The diameter is capped at the smaller side; zero or less fills it. Diameter 40 in a 32 ×
        // 48 view gives 32.
        const qreal d = _diameter > 0 ? qMin<qreal>(_diameter, qMin(all.width(), all.height())) : qMin(all.width(), all.height());
        const QRectF bg(all.center().x() - d / 2, all.center().y() - d / 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.resolve(_background));
        // A negative radius means a circle: half the diameter.
        const qreal r = _radius < 0 ? d / 2 : _radius;
        p.drawRoundedRect(bg, r, r);
    }
    const QRectF icon(all.center().x() - _size / 2.0, all.center().y() - _size / 2.0, _size, _size);
    QColor c = theme.resolve(_color);
    if (!isEnabled())
        c = withOpacity(c, 0.38);
    Icon::paint(&p, icon, _name, c, _style);
}

} // namespace tk
