/*
 * Stacks a page vertically as an optional app bar, a stretching body and an optional bottom bar. A
 * floating action button sits outside the layout, kept 16 px inside the body's bottom-right
 * corner. Setting a slot reparents the new widget and hides the previous one, scheduling it for
 * deletion. An event filter on the body repositions the button whenever the body resizes or moves.
 * Divider paints a 1 px line with an optional left indent.
 */
#include "toolkit/scaffold.h"

#include "toolkit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tk {

Scaffold::Scaffold(QWidget *parent)
    : QWidget(parent)
    , _layout(new QVBoxLayout(this))
{
    setObjectName(u"tkScaffold"_s);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

// Setting the widget already in the slot does nothing, so it is not deleted. Otherwise the old
// widget loses this filter, is hidden and is deleted later. The new one is inserted at index,
// stretching only if it is the body.
void Scaffold::replace(QWidget *&slot, QWidget *w, int index)
{
    if (slot == w)
        return;
    if (slot) {
        slot->removeEventFilter(this);
        slot->hide();
        slot->deleteLater();
    }
    slot = w;
    if (w) {
        w->setParent(this);
        _layout->insertWidget(index, w, w == _body ? 1 : 0);
        w->show();
    }
}

void Scaffold::setAppBar(QWidget *appBar)
{
    replace(_appBar, appBar, 0);
}

void Scaffold::setBody(QWidget *body)
{
    if (_body == body)
        return;
    if (_body) {
        _body->removeEventFilter(this);
        _body->hide();
        _body->deleteLater();
    }
    _body = body;
    if (body) {
        body->setParent(this);
        // Index 1 places the body after an app bar when one exists.
        _layout->insertWidget(_appBar ? 1 : 0, body, 1);
        body->show();
        // Watched so placeFab follows the body's resizes and moves.
        body->installEventFilter(this);
    }
    placeFab();
}

void Scaffold::setBottomBar(QWidget *bar)
{
    // Index count() appends the bar at the end, below the body.
    replace(_bottom, bar, _layout->count());
    placeFab();
}

void Scaffold::setFloatingActionButton(QWidget *fab)
{
    if (_fab == fab)
        return;
    if (_fab) {
        _fab->hide();
        _fab->deleteLater();
    }
    _fab = fab;
    if (fab) {
        fab->setParent(this);
        // Not added to the layout; raised so it paints over the body.
        fab->show();
        fab->raise();
    }
    placeFab();
}

void Scaffold::setBackground(const ColorRef &color)
{
    _background = color;
    update();
}

void Scaffold::setTransparent(bool transparent)
{
    _transparent = transparent;
    update();
}

void Scaffold::paintEvent(QPaintEvent *)
{
    if (_transparent)
        return;
    const Theme t = Theme::of(this);
    QPainter p(this);
    // An unset background resolves to the theme's page background.
    p.fillRect(rect(), t.resolve(_background, t.pageBackground()));
}

void Scaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

bool Scaffold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _body && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeFab();
    return QWidget::eventFilter(watched, event);
}

void Scaffold::placeFab()
{
    if (!_fab)
        return;
    const QSize s = _fab->sizeHint();
    const QRect area = _body ? _body->geometry() : rect();
    // QRect's right and bottom are inclusive, hence the +1. For example, a 400x600 body at the
    // origin with a 56x56 button gives x = 400 - 16 - 56 = 328 and y = 600 - 16 - 56 = 528.
    _fab->setGeometry(area.right() + 1 - 16 - s.width(), area.bottom() + 1 - 16 - s.height(), s.width(), s.height());
    _fab->raise();
}

Divider::Divider(int indent, QWidget *parent)
    : QWidget(parent)
    , _indent(indent)
    , _color(ColorRole::outlineVariant)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::setIndent(int indent)
{
    _indent = indent;
    update();
}

void Divider::setColor(const ColorRef &color)
{
    _color = color.isSet() ? color : ColorRef(ColorRole::outlineVariant);
    update();
}

void Divider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The indent applies only on the left; the line runs to the right edge.
    p.fillRect(QRect(_indent, 0, width() - _indent, 1), Theme::of(this).resolve(_color));
}

} // namespace tk
