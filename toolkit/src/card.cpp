/*
 * Draws a rounded panel widget that can be filled with a solid colour, a horizontal gradient or a
 * frosted tint, and can be bordered, shadowed and made clickable. Setters store optional styling
 * and call update(); paintEvent reads it and falls back to the Theme for anything unset. When
 * content clipping is on, a child Corners widget is kept above the other children and paints the
 * outside colour over the corners, plus the border, so paintEvent then skips its own border.
 * Clickable cards track hover and press from mouse events and emit clicked through click(), and
 * choice cards move the selection among sibling choice cards with the arrow keys.
 */
#include "style_util.h"
#include "toolkit/card.h"

#include "toolkit/accessibility.h"
#include "toolkit/theme.h"

#include <QChildEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace tk {

// Paints over the parts of the card's rectangle that lie outside its rounded shape, on top
// of the children, so that content reaching the corners looks clipped.
class Card::Corners : public QWidget
{
public:
    explicit Corners(Card *card) : QWidget(card), _card(card)
    {
        // Mouse events pass through this overlay, which covers the whole card, to whatever lies
        // beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(u"tkCardCorners"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The outside colour is the one given to setClipContent, else the parent's window colour,
        // else transparent; a fully transparent result returns early, so no border is drawn
        // either.
        QColor outside = _card->_outside.value_or(
            _card->parentWidget() ? _card->parentWidget()->palette().color(QPalette::Window) : QColor(Qt::transparent));
        if (outside.alpha() == 0)
            return;
        const qreal r = _card->radius();
        QPainterPath all;
        all.addRect(QRectF(rect()));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), r, r);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Subtracting the rounded shape from the full rectangle leaves only the four corner
        // pieces, painted over the children.
        p.fillPath(all.subtracted(shape), outside);
        if (_card->_borderWidth > 0) {
            // The stroke is inset by half its width so it lies wholly inside the rectangle; width
            // 2 insets by 1 and turns radius 16 into 15.
            const qreal half = _card->_borderWidth / 2;
            p.setPen(QPen(Theme::of(_card).resolve(_card->_borderColor, Theme::of(_card).colorScheme.outlineVariant),
                          _card->_borderWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), r - half, r - half);
        }
    }

private:
    Card *_card;
};

Card::Card(QWidget *parent)
    : QFrame(parent)
{
    // Translucent so the area outside the rounded shape shows whatever lies behind the card.
    setAttribute(Qt::WA_TranslucentBackground);
    setFrameShape(QFrame::NoFrame);
    installAccessibility();
}

void Card::setRadius(qreal radius)
{
    _radius = radius;
    update();
}

qreal Card::radius() const
{
    // An unset radius is read from the theme on each call, so it follows the current theme.
    return _radius.value_or(Theme::of(this).radii.card);
}

void Card::setColor(const ColorRef &color)
{
    _color = color;
    update();
}

void Card::setBorder(const ColorRef &color, qreal width)
{
    _borderColor = color;
    _borderWidth = width;
    update();
}

void Card::setFrosted(bool frosted, qreal fillOpacity)
{
    _frosted = frosted;
    _frostOpacity = fillOpacity;
    // Frosted cards get at least a 1-pixel border; turning frosted off later does not reset the
    // width.
    if (frosted && _borderWidth <= 0)
        _borderWidth = 1;
    update();
}

void Card::setShadow(qreal blurRadius, qreal dy, const QColor &color)
{
    // A blur of zero or less removes any graphics effect on the card, not only one set here.
    if (blurRadius <= 0) {
        setGraphicsEffect(nullptr);
        return;
    }
    // Each call builds a new effect; setGraphicsEffect replaces the previous one, and Qt deletes
    // the effect it replaces.
    auto *effect = new QGraphicsDropShadowEffect(this);
    effect->setBlurRadius(blurRadius);
    effect->setOffset(0, dy);
    effect->setColor(color);
    setGraphicsEffect(effect);
}

void Card::setGradient(const QColor &from, const QColor &to)
{
    // The gradient is used while from is valid, so an invalid from turns it off; an invalid to
    // paints a solid from.
    _gradFrom = from;
    _gradTo = to;
    update();
}

void Card::setClipContent(bool clip, std::optional<QColor> outside)
{
    // The outside colour is stored even when clipping is off, and is used if clipping is turned on
    // later.
    _outside = outside;
    if (clip && !_corners) {
        // Created once, sized to the card and raised over the current children; children added
        // later are raised past by childEvent.
        _corners = new Corners(this);
        _corners->setGeometry(rect());
        _corners->show();
        _corners->raise();
    } else if (!clip && _corners) {
        delete _corners;
        _corners = nullptr;
    }
    if (_corners)
        _corners->update();
}

void Card::setClickable(bool clickable)
{
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setAttribute(Qt::WA_Hover, clickable);
    // The accessible press action goes through click(), so it obeys the same clickable check.
    setAccessiblePress(this, clickable ? std::function<void()>([this] { click(); }) : std::function<void()>());
    update();
}

void Card::click()
{
    if (_clickable)
        Q_EMIT clicked();
}

void Card::setChoice(bool isChoice, bool chosen)
{
    _choice = isChoice;
    // Chosen only feeds the accessible checked state; non-choice cards clear it with nullopt.
    setAccessibleChecked(this, isChoice ? std::optional<bool>(chosen) : std::nullopt);
}

QColor Card::effectiveColor() const
{
    const Theme t = Theme::of(this);
    if (_frosted) {
        if (_color.isSet())
            return t.resolve(_color);
        // The fill opacity argument matters only in a dark theme; a light theme always uses the
        // surface colour at 0.72.
        return t.isDark() ? withOpacity(QColor(Qt::white), _frostOpacity)
                          : withOpacity(t.colorScheme.surface, 0.72);
    }
    return t.resolve(_color, t.cardBackground());
}

void Card::paintEvent(QPaintEvent *)
{
    const Theme t = Theme::of(this);
    const qreal r = radius();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, r, r);
    // A gradient overrides effectiveColor, frosted tint included, and runs from the left edge to
    // the right edge.
    if (_gradFrom.isValid()) {
        QLinearGradient g(box.topLeft(), box.topRight());
        g.setColorAt(0, _gradFrom);
        g.setColorAt(1, _gradTo.isValid() ? _gradTo : _gradFrom);
        p.fillPath(shape, g);
    } else {
        p.fillPath(shape, effectiveColor());
    }
    // State layer over the fill: onSurface at 12% while pressed, 8% on hover or keyboard focus.
    if (_clickable && (_hover || _pressed || detail::hasKeyboardFocus(this)))
        p.fillPath(shape, withOpacity(t.colorScheme.onSurface, _pressed ? 0.12 : 0.08));
    // When Corners exists it draws the border above the children, so drawing it here too would
    // double it.
    if (_borderWidth > 0 && !_corners) {
        QColor border = t.resolve(_borderColor, _frosted ? (t.isDark() ? withOpacity(QColor(Qt::white), 0.18)
                                                                       : withOpacity(QColor(Qt::white), 0.6))
                                                         : t.colorScheme.outlineVariant);
        const qreal half = _borderWidth / 2;
        p.setPen(QPen(border, _borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(half, half, -half, -half), r - half, r - half);
    }
}

void Card::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (_corners)
        _corners->setGeometry(rect());
}

void Card::mousePressEvent(QMouseEvent *event)
{
    // Accepting the left press keeps it from reaching the parent; only the pressed state changes
    // until release.
    if (_clickable && event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent *event)
{
    if (_clickable && _pressed && event->button() == Qt::LeftButton) {
        _pressed = false;
        update();
        // Only a release inside the card clicks, so dragging off before release cancels.
        if (rect().contains(event->position().toPoint()))
            click();
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void Card::keyPressEvent(QKeyEvent *event)
{
    if (_clickable && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        event->accept();
        return;
    }
    const int key = event->key();
    if (_choice && parentWidget()
        && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
        // The sibling choices in the order they are shown; the arrows go around, as in a radio group.
        QList<Card *> choices;
        // Only direct siblings that are choices, clickable, visible and enabled take part.
        for (Card *c : parentWidget()->findChildren<Card *>(Qt::FindDirectChildrenOnly))
            if (c->_choice && c->_clickable && c->isVisible() && c->isEnabled())
                choices << c;
        // Ordered by top edge, then left edge; cards in one row must share the same y to be
        // ordered left to right.
        std::sort(choices.begin(), choices.end(), [](const Card *a, const Card *b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        const qsizetype at = choices.indexOf(this);
        if (at >= 0 && choices.size() > 1) {
            const bool back = key == Qt::Key_Up || key == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left);
            // Adding size−1 modulo size steps back one with wrap-around: with 3 choices, back from
            // 0 gives (0+2)%3 = 2, forward from 2 gives 0.
            Card *next = choices.at((at + (back ? choices.size() - 1 : 1)) % choices.size());
            next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            // Focusing and clicking the next card selects it, as arrows do in a radio group.
            next->click();
        }
        // Arrows are consumed even when nothing moved (one choice only, or this card not among
        // them).
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void Card::enterEvent(QEnterEvent *event)
{
    _hover = true;
    // Hover is painted only on clickable cards, so others need no repaint.
    if (_clickable)
        update();
    QFrame::enterEvent(event);
}

void Card::leaveEvent(QEvent *event)
{
    _hover = false;
    // Clearing pressed here means a release after leaving never clicks, and the pressed shade goes
    // away.
    _pressed = false;
    if (_clickable)
        update();
    QFrame::leaveEvent(event);
}

void Card::childEvent(QChildEvent *event)
{
    QFrame::childEvent(event);
    // A child added later would stack above Corners; the raise is queued to the event loop, and
    // the lambda rechecks _corners in case clipping was turned off before it runs.
    if (_corners && event->type() == QEvent::ChildAdded && event->child() != _corners)
        QMetaObject::invokeMethod(this, [this] { if (_corners) _corners->raise(); }, Qt::QueuedConnection);
}

} // namespace tk
