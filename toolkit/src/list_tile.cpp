/*
 * A clickable list row built on QAbstractButton, laid out in one horizontal row: an optional
 * leading widget, a title above an optional subtitle, and an optional trailing widget. The title
 * and subtitle are Labels in a vertical box, centred by stretches above and below. The subtitle
 * shows only when it has text, and that choice sets the row height to 56 or 72 through
 * updateHeight and sizeHint. Painting fills an optional background and, on a clickable enabled
 * tile, a tint for hover, press or keyboard focus.
 */
#include "style_util.h"
#include "toolkit/list_tile.h"

#include "toolkit/accessibility.h"

#include "toolkit/icon.h"
#include "toolkit/label.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tk {

ListTile::ListTile(const QString &title, const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 8, 16, 8);
    _row->setSpacing(16);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    _title = new Label(title, TextRole::bodyLarge, this);
    _title->setObjectName(u"tkTileTitle"_s);
    _title->setElided(true);
    _subtitle = new Label(subtitle, TextRole::bodyMedium, this);
    _subtitle->setObjectName(u"tkTileSubtitle"_s);
    _subtitle->setColor(ColorRole::onSurfaceVariant);
    _subtitle->setElided(true);
    // An empty subtitle hides its label, so the title alone sits centred between the two
    // stretches.
    _subtitle->setVisible(!subtitle.isEmpty());
    texts->addStretch(1);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    texts->addStretch(1);
    _row->addLayout(texts, 1);
    // The button's own text and accessible name mirror the title; setTitle keeps all three in
    // step.
    setText(title);
    setAccessibleName(title);
    installAccessibility();
    // Must run after the subtitle's visibility is set, because the height rule reads it.
    updateHeight();
}

void ListTile::setTitle(const QString &title)
{
    _title->setText(title);
    setText(title);
    setAccessibleName(title);
}

void ListTile::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    setAccessibleDescription(subtitle);
    updateHeight();
}

void ListTile::setLeading(QWidget *w)
{
    // The old widget is deleted later only when it differs from the new one, so passing the same
    // widget again keeps it; passing null empties the slot.
    if (_leading && _leading != w)
        _leading->deleteLater();
    _leading = w;
    if (w) {
        w->setParent(this);
        // Index 0 places the widget before the text column.
        _row->insertWidget(0, w, 0, Qt::AlignVCenter);
        w->show();
    }
}

void ListTile::setTrailing(QWidget *w)
{
    if (_trailing && _trailing != w)
        _trailing->deleteLater();
    _trailing = w;
    if (w) {
        w->setParent(this);
        // Appended after the text column, whose stretch factor of 1 pushes this widget to the
        // right edge.
        _row->addWidget(w, 0, Qt::AlignVCenter);
        w->show();
    }
}

void ListTile::setLeadingIcon(const QString &iconName, const ColorRef &color)
{
    auto *icon = new IconView(iconName, 24);
    if (color.isSet())
        icon->setColor(color);
    setLeading(icon);
}

void ListTile::setClickable(bool clickable)
{
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    // A tile that is not clickable still receives mouse events; only its cursor, focus, hover tint
    // and Enter handling change.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    update();
}

void ListTile::setContentPadding(int horizontal)
{
    const QMargins m = _row->contentsMargins();
    // Only the side margins change; top and bottom keep the 8 set in the constructor.
    _row->setContentsMargins(horizontal, m.top(), horizontal, m.bottom());
}

void ListTile::setBackground(const ColorRef &color)
{
    _background = color;
    update();
}

QSize ListTile::sizeHint() const
{
    // Width comes from the base button's hint; the height is 72 with a subtitle visible inside the
    // tile and 56 without.
    return {QAbstractButton::sizeHint().width(), _subtitle->isVisibleTo(this) ? 72 : 56};
}

QSize ListTile::minimumSizeHint() const
{
    // A minimum width of 0 lets the tile shrink below its labels, which elide.
    return {0, sizeHint().height()};
}

void ListTile::updateHeight()
{
    // Unlike sizeHint, this also counts a hidden subtitle whose fullText is not empty, so the
    // minimum stays at 72 in that case.
    const int h = _subtitle->isVisibleTo(this) || !_subtitle->fullText().isEmpty() ? 72 : 56;
    setMinimumHeight(h);
    updateGeometry();
}

void ListTile::paintEvent(QPaintEvent *)
{
    const Theme t = Theme::of(this);
    QPainter p(this);
    if (_background.isSet())
        p.fillRect(rect(), t.resolve(_background));
    // Press or keyboard focus draws onSurface at 12% opacity, hover alone at 8%, on top of any
    // background.
    if (_clickable && isEnabled() && (_hover || isDown() || detail::hasKeyboardFocus(this)))
        p.fillRect(rect(), withOpacity(t.colorScheme.onSurface, isDown() || detail::hasKeyboardFocus(this) ? 0.12 : 0.08));
}

void ListTile::enterEvent(QEnterEvent *event)
{
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ListTile::leaveEvent(QEvent *event)
{
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ListTile::keyPressEvent(QKeyEvent *event)
{
    // On a clickable tile, detail::clickOnEnter may take the key; when it declines, or on a tile
    // that is not clickable, the button's standard key handling runs.
    if (!_clickable || !detail::clickOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace tk
