#include "focus_ring.h"

#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/chip.h"
#include "toolkit/list_view.h"
#include "toolkit/overlay.h"
#include "toolkit/theme.h"

#include <QAbstractScrollArea>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tk::detail {

namespace {

constexpr int gap = 1;          // between the control and the ring
constexpr qreal thickness = 2.5; // the ring in the primary colour
constexpr qreal inner = 2;       // the line of the surface colour inside it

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
    // An open dialog's layer holds the keyboard until Tab goes into the dialog: no ring around the
    // window; nor around what only holds the keyboard for a moment and is no stop of Tab (a spinner).
    return w && !qobject_cast<const ListView *>(w) && !qobject_cast<const ModalOverlay *>(w)
           && w->focusPolicy() != Qt::NoFocus
           && w->objectName() != u"tkEditor" && !w->isWindow() && w->parentWidget();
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
    watch(false);
    if (_target)
        disconnect(_target, &QObject::destroyed, this, nullptr);
    _target = target;
    if (!target) {
        hide();
        return;
    }
    connect(target, &QObject::destroyed, this, [this] { hide(); });
    QWidget *host = hostFor(target);
    if (parentWidget() != host)
        setParent(host);
    watch(true);
    place();
}

void FocusRing::watch(bool on)
{
    for (const QPointer<QWidget> &w : std::as_const(_watched))
        if (w)
            w->removeEventFilter(this);
    _watched.clear();
    if (!on || !_target)
        return;
    for (QWidget *w = _target; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched << w;
    }
}

QWidget *FocusRing::hostFor(const QWidget *target) const
{
    const int out = gap + int(std::ceil(thickness + inner));
    const QRect ring = shapeRect(target).adjusted(-out, -out, out, out);
    QWidget *host = target->parentWidget();
    while (host) {
        QWidget *up = host->parentWidget();
        const bool fits = QRect(QPoint(0, 0), host->size()).contains(QRect(target->mapTo(host, ring.topLeft()), ring.size()));
        // Not above the page that a scroll area moves, a dialog's layer or the window.
        const bool last = !up || host->isWindow() || qobject_cast<ModalOverlay *>(host)
                          || qobject_cast<QAbstractScrollArea *>(up);
        if (fits || last)
            return host;
        host = up;
    }
    return target->parentWidget();
}

void FocusRing::place()
{
    if (!_target || !_target->isVisible() || !parentWidget()) {
        hide();
        return;
    }
    const int out = gap + int(std::ceil(thickness + inner));
    const QRect shape = shapeRect(_target);
    setGeometry(QRect(_target->mapTo(parentWidget(), shape.topLeft()), shape.size()).adjusted(-out, -out, out, out));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _target && _watched.contains(qobject_cast<QWidget *>(watched))) {
        // An ancestor below the ring's parent moved or changed size: the control moved with it.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    } else if (watched == _target) {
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
    const int out = gap + int(std::ceil(thickness + inner));
    const qreal shape = shapeRadius(_target);
    const qreal radius = shape + out - half;
    const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.colorScheme.primary, thickness));
    p.drawRoundedRect(ring, radius, radius);
    // A line of the surface colour inside the ring, where it meets the control: the pair shows on a
    // page darker or lighter than the theme's own (a dark screen in the light theme).
    p.setPen(QPen(theme.colorScheme.surface, inner));
    const qreal at = thickness + inner / 2;
    const QRectF line = QRectF(rect()).adjusted(at, at, -at, -at);
    p.drawRoundedRect(line, qMax<qreal>(0, shape + out - at), qMax<qreal>(0, shape + out - at));
}

} // namespace tk::detail
