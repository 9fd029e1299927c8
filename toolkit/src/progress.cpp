/*
 * Draws two custom-painted progress indicators, a ring and a bar, each holding an optional value.
 * A set value is clamped to 0..1 and drawn as a fixed fraction; an empty value means
 * indeterminate, and a moving segment is painted from a looping 0-to-1 animation. The setters
 * store state and request a repaint. setValue, showEvent and hideEvent all call updateAnimation,
 * so the loop runs only while the widget is indeterminate, visible and animations are enabled.
 * Color references are resolved against the widget's theme at paint time.
 */
#include "toolkit/progress.h"

#include "toolkit/accessibility.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

// Builds an endless 0-to-1 animation that the widget owns, so it is destroyed with the widget.
// Each value change only schedules a repaint, and paintEvent reads currentValue itself. The
// animation is not started here; updateAnimation starts it.
QVariantAnimation *makeLoop(QWidget *owner, int ms)
{
    auto *anim = new QVariantAnimation(owner);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(ms);
    // A loop count of -1 repeats until stop() is called.
    anim->setLoopCount(-1);
    QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    return anim;
}

} // namespace

CircularProgress::CircularProgress(QWidget *parent)
    : QWidget(parent)
    , _color(ColorRole::primary)
    , _anim(makeLoop(this, 1333 * 2))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    installAccessibility();
}

void CircularProgress::setValue(std::optional<qreal> value)
{
    // std::nullopt switches to indeterminate mode and may start the loop; any value stops it.
    _value = value;
    updateAnimation();
    update();
}

void CircularProgress::setDiameter(int diameter)
{
    _diameter = diameter;
    // updateGeometry lets the layout pick up the new size. paintEvent also caps the ring by the
    // widget's actual width and height.
    updateGeometry();
    update();
}

void CircularProgress::setStrokeWidth(qreal width)
{
    _stroke = width;
    update();
}

void CircularProgress::setColor(const ColorRef &color)
{
    // An unset reference falls back to the primary role, so the arc always has a color.
    _color = color.isSet() ? color : ColorRef(ColorRole::primary);
    update();
}

void CircularProgress::setTrackColor(const ColorRef &color)
{
    // Kept as given, even when unset: an unset track hides the background ring in indeterminate
    // mode.
    _track = color;
    update();
}

void CircularProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void CircularProgress::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void CircularProgress::updateAnimation()
{
    // Checking the state first keeps a loop that is already running from being restarted, which
    // would reset it to 0.
    const bool run = !_value && isVisible() && animationsEnabled();
    if (run && _anim->state() != QAbstractAnimation::Running)
        _anim->start();
    else if (!run && _anim->state() == QAbstractAnimation::Running)
        _anim->stop();
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the stroke is subtracted to keep it inside the widget.
    // For example, diameter 36 in a 40x40 widget with stroke 4 gives d = 32.
    const qreal d = qMin<qreal>(_diameter, qMin(width(), height())) - _stroke;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    const QColor color = theme.resolve(_color);
    QPen pen(color, _stroke, Qt::SolidLine, Qt::RoundCap);

    // The track is always drawn for a set value. In indeterminate mode it is drawn only when a
    // track color was set. An unset track resolves to surfaceContainerHighest.
    if (_track.isSet() || _value) {
        QPen track(theme.resolve(_track, theme.colorScheme.surfaceContainerHighest), _stroke);
        p.setPen(track);
        p.drawEllipse(r);
    }
    p.setPen(pen);
    if (_value) {
        const qreal v = qBound(0.0, *_value, 1.0);
        // Qt angles are in 1/16 degree. 90*16 starts at 12 o'clock and the negative span runs
        // clockwise. For example, v = 0.25 gives -1440, a quarter ring.
        p.drawArc(r, 90 * 16, -int(v * 360 * 16));
        return;
    }
    // Indeterminate: the arc grows and shrinks while the whole ring turns.
    const qreal t = animationsEnabled() ? _anim->currentValue().toReal() : 0.15;
    const qreal cycle = std::fmod(t * 2, 1.0);
    // In the first half of a cycle, grow eases from 0 to 1; in the second half it eases back to 0.
    // span therefore ranges from 20 to 270 degrees.
    const qreal grow = cycle < 0.5 ? QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(cycle * 2)
                                   : 1 - QEasingCurve(QEasingCurve::InOutCubic).valueForProgress((cycle - 0.5) * 2);
    const qreal span = 20 + grow * 250;
    // Base spin is two turns per loop. While the arc shrinks, (1 - grow) * 250 moves the start
    // forward so the head stays put. floor(t * 2) * 250 carries that gain into the next cycle.
    // Trace: just before t = 0.5, cycle is near 1 and grow near 0, so rotation = 360 + 250 = 610.
    // At t = 0.5, cycle = 0, so rotation = 360 + 0 + 250 = 610, with no jump.
    const qreal rotation = t * 720 + (cycle >= 0.5 ? (1 - grow) * 250 : 0) + std::floor(t * 2) * 250;
    // Subtracting rotation from 90 turns the ring clockwise from 12 o'clock.
    p.drawArc(r, int((90 - rotation) * 16), -int(span * 16));
}

LinearProgress::LinearProgress(QWidget *parent)
    : QWidget(parent)
    , _color(ColorRole::primary)
    , _track(ColorRole::surfaceContainerHighest)
    , _anim(makeLoop(this, 1800))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed, so layouts can only change the bar's width.
    setFixedHeight(_height);
    setAttribute(Qt::WA_TranslucentBackground);
    installAccessibility();
}

void LinearProgress::setValue(std::optional<qreal> value)
{
    _value = value;
    updateAnimation();
    update();
}

void LinearProgress::setBarHeight(int height)
{
    _height = height;
    setFixedHeight(height);
    updateGeometry();
}

void LinearProgress::setColor(const ColorRef &color)
{
    _color = color.isSet() ? color : ColorRef(ColorRole::primary);
    update();
}

void LinearProgress::setTrackColor(const ColorRef &color)
{
    // Unlike the ring, an unset track falls back to surfaceContainerHighest, so the track is
    // always painted.
    _track = color.isSet() ? color : ColorRef(ColorRole::surfaceContainerHighest);
    update();
}

void LinearProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void LinearProgress::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void LinearProgress::updateAnimation()
{
    const bool run = !_value && isVisible() && animationsEnabled();
    if (run && _anim->state() != QAbstractAnimation::Running)
        _anim->start();
    else if (!run && _anim->state() == QAbstractAnimation::Running)
        _anim->stop();
}

void LinearProgress::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF all(0, 0, width(), height());
    // A radius of half the height gives fully rounded ends.
    const qreal r = height() / 2.0;
    p.setBrush(theme.resolve(_track));
    p.drawRoundedRect(all, r, r);
    p.setBrush(theme.resolve(_color));
    if (_value) {
        const qreal v = qBound(0.0, *_value, 1.0);
        // A value of 0 draws only the track.
        if (v > 0)
            p.drawRoundedRect(QRectF(0, 0, qMax(height() * 1.0, all.width() * v), all.height()), r, r);
        return;
    }
    // Indeterminate: a segment sweeps from the start to the end.
    const qreal t = animationsEnabled() ? _anim->currentValue().toReal() : 0.3;
    // Both ends are scaled by 1.4, and the tail is shifted by -0.4, so the segment enters at the
    // left and leaves past the right. At t = 0.5: head = 0.5 * 1.4 = 0.7, and tail = 0.25 * 1.4 -
    // 0.4 = -0.05, clamped to 0. At t = 1 both ends are 1, so the segment is empty.
    const qreal head = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t) * 1.4;
    const qreal tail = QEasingCurve(QEasingCurve::InQuad).valueForProgress(t) * 1.4 - 0.4;
    const qreal x1 = qBound(0.0, tail, 1.0) * all.width();
    const qreal x2 = qBound(0.0, head, 1.0) * all.width();
    // Segments 1 px wide or narrower are skipped.
    if (x2 - x1 > 1)
        p.drawRoundedRect(QRectF(x1, 0, x2 - x1, all.height()), r, r);
}

} // namespace tk
