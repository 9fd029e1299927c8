/*
 * Builds a fixed-height bar with three regions in one horizontal row: a leading slot that stays
 * hidden until it has something to show, a title slot that takes the spare width, and a trailing
 * row of action widgets. Colours come from the theme unless overridden, and refresh pushes the
 * resolved foreground to the title, the back arrow and the buttons marked as actions. updateBack
 * decides whether an automatic back arrow appears, using this bar's route index in the enclosing
 * Navigator. It runs on show, when the leading widget or the automatic flag changes, and on every
 * routesChanged once connected. Painting fills the background and, when elevation is positive,
 * draws a one-pixel line along the bottom edge.
 */
#include "toolkit/app_bar.h"

#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tk {

AppBar::AppBar(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"tkAppBar"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Uses whatever _height holds at construction; setBarHeight later keeps the field and the
    // fixed height in step so sizeHint agrees with the real height.
    setFixedHeight(_height);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(4, 0, 4, 0);
    _row->setSpacing(4);

    _leadingSlot = new QWidget(this);
    auto *leading = new QHBoxLayout(_leadingSlot);
    leading->setContentsMargins(0, 0, 0, 0);
    // An empty leading slot takes no room; updateBack shows it once there is a leading widget or a
    // back arrow.
    _leadingSlot->hide();
    _row->addWidget(_leadingSlot);

    _titleSlot = new QWidget(this);
    auto *titleRow = new QHBoxLayout(_titleSlot);
    titleRow->setContentsMargins(0, 0, 0, 0);
    _title = new Label(title, TextRole::titleLarge, _titleSlot);
    _title->setObjectName(u"tkAppBarTitle"_s);
    _title->setElided(true);
    titleRow->addWidget(_title);
    // Stretch factor 1 gives the title slot all spare width and pushes the actions to the right
    // edge; the elided title shortens rather than widening the bar.
    _row->addWidget(_titleSlot, 1);

    _actions = new QHBoxLayout;
    _actions->setContentsMargins(0, 0, 0, 0);
    _actions->setSpacing(0);
    _row->addLayout(_actions);
    // Only colours are applied here; the back arrow depends on Navigator::of(this) and is decided
    // in updateBack, which showEvent calls.
    refresh();
}

void AppBar::setTitle(const QString &title)
{
    _title->setText(title);
}

void AppBar::setTitleWidget(QWidget *title)
{
    // deleteLater defers the deletion to the event loop, so the old widget outlives the current
    // call.
    if (_titleWidget)
        _titleWidget->deleteLater();
    _titleWidget = title;
    // Passing nullptr brings back the built-in Label; a custom widget only hides it, so setTitle
    // keeps updating its text meanwhile.
    _title->setVisible(!title);
    if (title) {
        title->setParent(_titleSlot);
        _titleSlot->layout()->addWidget(title);
        title->show();
    }
}

void AppBar::setCenterTitle(bool center)
{
    _center = center;
    _title->setAlignment(center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
}

void AppBar::setLeading(QWidget *leading)
{
    // Setting the same widget again must not delete it, hence the inequality check; nullptr clears
    // the leading widget so updateBack can offer the back arrow again.
    if (_leading && _leading != leading)
        _leading->deleteLater();
    _leading = leading;
    if (leading) {
        leading->setParent(_leadingSlot);
        _leadingSlot->layout()->addWidget(leading);
        leading->show();
    }
    updateBack();
}

IconButton *AppBar::setLeadingIcon(const QString &iconName, std::function<void()> onClicked, const QString &tooltip)
{
    // Created without a parent; setLeading reparents it into the leading slot.
    auto *b = new IconButton(iconName);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setIconColor(foreground());
    // The callback is captured by value and checked before the call, so an empty std::function
    // gives a button that does nothing.
    connect(b, &QToolButton::clicked, this, [onClicked] {
        if (onClicked)
            onClicked();
    });
    setLeading(b);
    return b;
}

void AppBar::setAutomaticBack(bool automatic)
{
    _automaticBack = automatic;
    updateBack();
}

void AppBar::addAction(QWidget *w)
{
    w->setParent(this);
    _actions->addWidget(w, 0, Qt::AlignVCenter);
    w->show();
}

IconButton *AppBar::addActionIcon(const QString &iconName, const QString &tooltip, std::function<void()> onClicked)
{
    auto *b = new IconButton(iconName, this);
    b->setToolTip(tooltip);
    // With no tooltip the icon name becomes the accessible name, so the button is never announced
    // without a label.
    b->setAccessibleName(tooltip.isEmpty() ? iconName : tooltip);
    b->setIconColor(foreground());
    // refresh finds action buttons by this property when recolouring, telling them apart from
    // other IconButton children.
    b->setProperty("tkAppBarAction", true);
    connect(b, &QToolButton::clicked, this, [onClicked] {
        if (onClicked)
            onClicked();
    });
    addAction(b);
    return b;
}

void AppBar::setBackground(const ColorRef &color)
{
    _background = color;
    refresh();
}

void AppBar::setForeground(const ColorRef &color)
{
    _foreground = color;
    refresh();
}

void AppBar::setElevation(std::optional<qreal> elevation)
{
    _elevation = elevation;
    // Elevation only changes painting, so a repaint is enough and no refresh is needed.
    update();
}

void AppBar::setBarHeight(int height)
{
    _height = height;
    setFixedHeight(height);
}

QColor AppBar::foreground() const
{
    const Theme t = Theme::of(this);
    // An unset _foreground falls back to the theme's app bar foreground.
    return t.resolve(_foreground, t.appBarForeground());
}

QSize AppBar::sizeHint() const
{
    // Width comes from the layout; height is always the bar height.
    return {QWidget::sizeHint().width(), _height};
}

void AppBar::paintEvent(QPaintEvent *)
{
    const Theme t = Theme::of(this);
    QPainter p(this);
    p.fillRect(rect(), t.resolve(_background, t.appBarBackground()));
    // An unset elevation uses the theme's app bar elevation; any value above zero draws a
    // one-pixel outlineVariant line on the bottom row, not a shadow.
    if (_elevation.value_or(t.appBar.elevation) > 0)
        p.fillRect(QRectF(0, height() - 1, width(), 1), t.colorScheme.outlineVariant);
}

void AppBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Rechecked on each show, since the navigator lookup and its one-time connection depend on
    // where the bar sits in the widget tree at that moment.
    updateBack();
}

namespace {

// Qt's own word for going back, in the user's language.
QString backText()
{
    return QCoreApplication::translate("QFileDialog", "Back");
}

} // namespace

void AppBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only the back arrow's tooltip is retranslated here; the other tooltips are supplied by
    // callers.
    if (event->type() == QEvent::LanguageChange && _back)
        _back->setToolTip(backText());
    // A new parent can change what Theme::of(this) resolves to, so ParentChange recolours just
    // like style and palette changes.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::ParentChange)
        refresh();
}

void AppBar::refresh()
{
    // Guards against re-entry, for example when a colour setter below raises a change event on the
    // bar that leads back here.
    if (_refreshing)
        return;
    _refreshing = true;
    const QColor fg = foreground();
    _title->setColor(fg);
    if (_back)
        _back->setIconColor(fg);
    // findChildren searches recursively, so marked buttons nested inside other action widgets are
    // recoloured too.
    for (auto *b : findChildren<IconButton *>()) {
        if (b->property("tkAppBarAction").toBool())
            b->setIconColor(fg);
    }
    update();
    _refreshing = false;
}

void AppBar::updateBack()
{
    Navigator *nav = Navigator::of(this);
    // The dynamic property records that routesChanged is already connected, so calls on every show
    // or setLeading do not stack duplicate connections.
    if (nav && !property("_tk_nav_connected").toBool()) {
        setProperty("_tk_nav_connected", true);
        connect(nav, &Navigator::routesChanged, this, &AppBar::updateBack);
    }
    // The arrow needs all of: automatic back on, no explicit leading widget, a navigator, and a
    // route index above 0; a bar on the first route (index 0) gets none.
    const bool back = _automaticBack && !_leading && nav && nav->routeIndexOf(this) > 0;
    // The back button is created once, on first need, and afterwards only shown or hidden.
    if (back && !_back) {
        _back = new IconButton(u"arrow_back"_s, _leadingSlot);
        _back->setObjectName(u"tkAppBarBack"_s);
        _back->setToolTip(backText());
        _back->setIconColor(foreground());
        _leadingSlot->layout()->addWidget(_back);
        // The navigator is looked up again at click time instead of capturing nav, so the pop goes
        // to whichever navigator holds the bar then.
        connect(_back, &QToolButton::clicked, this, [this] {
            if (Navigator *n = Navigator::of(this))
                n->popRouteOf(this);
        });
    }
    if (_back)
        _back->setVisible(back);
    const bool hasLeading = _leading || back;
    _leadingSlot->setVisible(hasLeading);
    // With nothing leading, the left margin grows from 4 to 16 px so the title does not sit
    // against the edge.
    _row->setContentsMargins(hasLeading ? 4 : 16, 0, 4, 0);
}

} // namespace tk
