#include "focus_ring.h"

#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/chip.h"
#include "toolkit/list_view.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tk::detail {

namespace {

constexpr int gap = 2;     // between the control and the ring
constexpr qreal thickness = 3; // the ring itself

QPointer<FocusRing> &instance()
{
    static QPointer<FocusRing> ring;
    return ring;
}

// The part of a control that the ring goes around, in its own coordinates: all of it, unless it
// names a part ("tkFocusRect", e.g. a navigation destination's pill).
QRect shapeRect(const QWidget *w)
{
    const QRect part = w->property("tkFocusRect").toRect();
    return part.isValid() ? part : w->rect();
}

// The corner radius of the control's own shape.
qreal shapeRadius(const QWidget *w)
{
    if (const QVariant r = w->property("tkFocusRadius"); r.isValid())
        return r.toReal();
    const qreal round = w->height() / 2.0;
    if (const auto *card = qobject_cast<const Card *>(w))
        return card->radius();
    if (const auto *button = qobject_cast<const Button *>(w))
        return button->cornerRadius();
    if (qobject_cast<const IconButton *>(w))
        return round;
    if (const auto *fab = qobject_cast<const FloatingActionButton *>(w))
        return fab->isCircular() ? round : Theme::of(w).radii.fab;
    if (qobject_cast<const Chip *>(w))
        return Theme::of(w).radii.chip;
    return 8;
}

} // namespace

FocusRing::FocusRing()
{
    setObjectName(u"tkFocusRing"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

bool FocusRing::wanted(const QWidget *w)
{
    return w && !qobject_cast<const ListView *>(w) && w->objectName() != u"tkEditor" && !w->isWindow()
           && w->parentWidget();
}

void FocusRing::showAround(QWidget *target)
{
    QPointer<FocusRing> &ring = instance();
    if (!target || !wanted(target)) {
        if (ring)
            ring->follow(nullptr);
        return;
    }
    if (!ring)
        ring = new FocusRing;
    ring->follow(target);
}

void FocusRing::follow(QWidget *target)
{
    if (_target) {
        _target->removeEventFilter(this);
        disconnect(_target, &QObject::destroyed, this, nullptr);
    }
    _target = target;
    if (!target) {
        hide();
        return;
    }
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this] { hide(); });
    if (parentWidget() != target->parentWidget())
        setParent(target->parentWidget());
    place();
}

void FocusRing::place()
{
    if (!_target || !_target->isVisible()) {
        hide();
        return;
    }
    const int out = gap + int(std::ceil(thickness));
    const QRect shape = shapeRect(_target).translated(_target->pos());
    setGeometry(shape.adjusted(-out, -out, out, out));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _target) {
        switch (event->type()) {
        case QEvent::Resize:
            // After the control's own handler, which may name a new part to go around.
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
            break;
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            place();
            break;
        case QEvent::ParentChange:
            follow(_target);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!_target)
        return;
    const Theme theme = Theme::of(_target);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = thickness / 2;
    const qreal radius = shapeRadius(_target) + gap + half;
    const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.colorScheme.primary, thickness));
    p.drawRoundedRect(ring, radius, radius);
    // A light line inside the ring, where it meets the control: visible on dark backgrounds too.
    p.setPen(QPen(withOpacity(theme.colorScheme.surface, 0.9), 1));
    const QRectF line = QRectF(rect()).adjusted(thickness + 0.5, thickness + 0.5, -thickness - 0.5, -thickness - 0.5);
    p.drawRoundedRect(line, qMax<qreal>(0, radius - half - 0.5), qMax<qreal>(0, radius - half - 0.5));
}

} // namespace tk::detail
