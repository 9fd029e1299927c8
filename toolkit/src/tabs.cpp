/*
 * Provides two navigation widgets. TabBar is a QTabBar that paints its tabs itself, with an icon
 * above the label and an indicator under the current tab that slides when the tab changes. Its
 * _icons list is indexed like the tabs, and a currentChanged handler drives the _slide animation,
 * whose value paintEvent reads from _indicator. NavigationBar lays out checkable Destination
 * buttons in a row; a click calls setCurrentIndex, which checks that button, makes it the bar's
 * only Tab stop and emits currentChanged.
 */
#include "accessibility_p.h"
#include "style_util.h"
#include "toolkit/tabs.h"

#include "toolkit/accessibility.h"

#include "toolkit/icon.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace tk {

TabBar::TabBar(QWidget *parent)
    : QTabBar(parent)
    , _slide(new QVariantAnimation(this))
{
    setExpanding(true);
    setDrawBase(false);
    setDocumentMode(true);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The font comes from the parent's theme once, at construction.
    setFont(Theme::of(parent).font(TextRole::titleSmall));
    // Hover events and mouse tracking make the hover layer repaint as the pointer moves from tab
    // to tab.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation frame stores its rectangle for paintEvent and repaints.
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _indicator = v.toRectF();
        update();
    });
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        // An interrupted slide restarts from where the indicator is now, so it does not jump;
        // otherwise it starts from the tab shown before, held in _shown.
        const QRectF from = _slide->state() == QAbstractAnimation::Running ? _indicator : indicatorFor(_shown);
        _shown = index;
        refreshIcons();
        const int ms = animationMs(Theme::of(this).durations.medium);
        _slide->stop();
        // No animation when the duration is zero, when there was no previous tab (a null
        // rectangle, as for the first tab), or when the bar is hidden; paintEvent then draws the
        // indicator straight at its target.
        if (ms > 0 && !from.isNull() && isVisible()) {
            _indicator = from;
            _slide->setStartValue(from);
            _slide->setEndValue(indicatorFor(index));
            _slide->setDuration(ms);
            _slide->start();
        }
        update();
    });
}

int TabBar::addTab(const QString &label, const QString &iconName)
{
    // The icon is stored before QTabBar::addTab, so _icons already has the entry when the base
    // class sizes the tab or emits currentChanged for a first tab.
    _icons << iconName;
    const int index = QTabBar::addTab(label);
    refreshIcons();
    return index;
}

QSize TabBar::tabSizeHint(int index) const
{
    QSize s = QTabBar::tabSizeHint(index);
    // One tab with an icon makes every tab 64 px tall; otherwise they are 48 px.
    const bool icons = std::any_of(_icons.cbegin(), _icons.cend(), [](const QString &i) { return !i.isEmpty(); });
    s.setHeight(icons ? 64 : 48);
    // Width is at least the text plus 16 px on each side; a label 80 px wide gives 112.
    s.setWidth(qMax(s.width(), fontMetrics().horizontalAdvance(tabText(index)) + 32));
    return s;
}

void TabBar::changeEvent(QEvent *event)
{
    QTabBar::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        refreshIcons();
}

// Icons are painted in paintEvent with the current colours, so a repaint is all a style or palette
// change needs.
void TabBar::refreshIcons()
{
    update();
}

void TabBar::paintEvent(QPaintEvent *)
{
    // Painted here rather than by the style: Material tabs put the icon above the label.
    const Theme t = Theme::of(this);
    const ColorScheme &c = t.colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    // Hover is found from the cursor position at paint time, not from a stored event.
    const int hovered = underMouse() ? tabAt(mouse) : -1;
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        // Tabs scrolled out of view are skipped.
        if (!r.intersects(rect()))
            continue;
        const bool selected = i == currentIndex();
        const bool enabled = isTabEnabled(i) && isEnabled();
        // State layer: a hovered tab gets 8 %; the selected tab gets 12 % while the bar has
        // keyboard focus.
        if (enabled && (i == hovered || (selected && detail::hasKeyboardFocus(this))))
            p.fillRect(r, withOpacity(c.onSurface, detail::hasKeyboardFocus(this) && selected ? 0.12 : 0.08));
        // Disabled tabs use onSurface at 38 %, the selected tab uses primary, and the rest use
        // onSurfaceVariant.
        const QColor fg = !enabled ? withOpacity(c.onSurface, 0.38) : selected ? c.primary : c.onSurfaceVariant;
        const QString icon = i < _icons.size() ? _icons[i] : QString();
        const QString label = fontMetrics().elidedText(tabText(i), Qt::ElideRight, r.width() - 16);
        p.setFont(font());
        p.setPen(fg);
        if (icon.isEmpty()) {
            p.drawText(r, Qt::AlignCenter, label);
        } else {
            // A 24 px icon sits 10 px below the top, and the label sits in a 20 px band starting
            // at 36, which fits the 64 px tab height.
            Icon::paint(&p, QRectF(r.center().x() - 11.5, r.top() + 10, 24, 24), icon, fg);
            p.drawText(QRect(r.left(), r.top() + 36, r.width(), 20), Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }
    // A 1 px divider runs along the bottom of the whole bar.
    p.fillRect(QRectF(0, height() - 1, width(), 1), c.outlineVariant);
    const QRectF target = indicatorFor(currentIndex());
    if (target.isNull())
        return;
    // While the slide runs, the animated rectangle is drawn; otherwise it is the current tab's
    // target.
    const QRectF r = _slide->state() == QAbstractAnimation::Running ? _indicator : target;
    QPainterPath path;
    // The indicator's top corners are rounded with 3 px quadratic curves, and its bottom edge is
    // square.
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + 3);
    path.quadTo(r.left(), r.top(), r.left() + 3, r.top());
    path.lineTo(r.right() - 3, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, c.primary);
}

QRectF TabBar::indicatorFor(int index) const
{
    // An index out of range gives a null rectangle, which callers read as no indicator.
    if (index < 0 || index >= count())
        return {};
    const QRect tab = tabRect(index);
    int content = fontMetrics().horizontalAdvance(tabText(index));
    // The width is the text width clamped between 24 and the tab width minus 8; text 10 px wide
    // gives 24, and text 120 px wide in a 100 px tab gives 92.
    content = qBound(24, content, qMax(24, tab.width() - 8));
    // Centred under the tab, 3 px tall, at the bar's bottom edge.
    return {tab.center().x() - content / 2.0 + 0.5, height() - 3.0, qreal(content), 3.0};
}

class NavigationBar::Destination : public QAbstractButton
{
public:
    // Without a selected icon, the checked state reuses the normal one.
    Destination(const QString &icon, const QString &selectedIcon, IconStyle unselectedStyle, const QString &label,
                QWidget *parent)
        : QAbstractButton(parent)
        , icon(icon)
        , selectedIcon(selectedIcon.isEmpty() ? icon : selectedIcon)
        , unselectedStyle(unselectedStyle)
    {
        setText(label);
        setCheckable(true);
        // All destinations share the bar as parent, so checking one unchecks the others.
        setAutoExclusive(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(label);
        detail::setAccessibleRole(this, QAccessible::PageTab);
    }

    QString icon, selectedIcon;
    IconStyle unselectedStyle;

    // Matches the bar's fixed 80 px height and the 96 px per destination that
    // NavigationBar::sizeHint uses.
    QSize sizeHint() const override { return {96, 80}; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter and Return click the destination; other keys, Space included, keep the default
        // handling.
        if (!detail::clickOnEnter(this, event))
            QAbstractButton::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        // The keyboard's focus ring goes around the pill.
        setProperty("tkFocusRect", QRect(width() / 2 - 32, 12, 64, 32));
        setProperty("tkFocusRadius", 16.0);
    }

    void paintEvent(QPaintEvent *) override
    {
        const Theme t = Theme::of(this);
        const ColorScheme &s = t.colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill(width() / 2.0 - 32, 12, 64, 32);
        const bool on = isChecked();
        // The checked destination gets a secondaryContainer pill, and the state layer is drawn
        // over it.
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.secondaryContainer);
            p.drawRoundedRect(pill, 16, 16);
        }
        if (underMouse() || isDown() || detail::hasKeyboardFocus(this)) {
            p.setPen(Qt::NoPen);
            // 12 % while pressed or keyboard-focused, 8 % on hover.
            p.setBrush(withOpacity(s.onSurface, isDown() || detail::hasKeyboardFocus(this) ? 0.12 : 0.08));
            p.drawRoundedRect(pill, 16, 16);
        }
        // Centred in the pill; checked uses selectedIcon in the filled style, unchecked uses icon
        // in the style given at creation.
        Icon::paint(&p, QRectF(pill.center().x() - 12, pill.center().y() - 12, 24, 24), on ? selectedIcon : icon,
                    on ? s.onSecondaryContainer : s.onSurfaceVariant, on ? IconStyle::filled : unselectedStyle);
        QFont f = t.font(TextRole::labelMedium);
        if (on)
            f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(on ? s.onSurface : s.onSurfaceVariant);
        // The label sits 4 px below the pill in a 16 px band and is elided to the width minus 8;
        // it is bold when checked.
        const QRectF textRect(0, pill.bottom() + 4, width(), 16);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 8));
    }
};

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , _row(new QHBoxLayout(this))
{
    _row->setContentsMargins(8, 0, 8, 0);
    _row->setSpacing(8);
    // Fixed at the 80 px that Destination::sizeHint gives.
    setFixedHeight(80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    installAccessibility();
}

int NavigationBar::addDestination(const QString &icon, const QString &label, const QString &selectedIcon,
                                  IconStyle unselectedStyle)
{
    auto *d = new Destination(icon, selectedIcon, unselectedStyle, label, this);
    // The index is the count before appending, so destinations are numbered from 0 in the order
    // they were added.
    const int index = int(_items.size());
    d->setObjectName(u"tkNavDestination%1"_s.arg(index));
    _items << d;
    _row->addWidget(d);
    // destinationSelected is emitted only for a click; a call to setCurrentIndex emits
    // currentChanged alone.
    connect(d, &QAbstractButton::clicked, this, [this, index] {
        setCurrentIndex(index);
        Q_EMIT destinationSelected(index);
    });
    // The first destination added becomes current at once.
    if (_current < 0)
        setCurrentIndex(0);
    return index;
}

void NavigationBar::setDestinationLabel(int index, const QString &label)
{
    // Out-of-range indices are ignored.
    if (index >= 0 && index < _items.size()) {
        _items[index]->setText(label);
        _items[index]->setAccessibleName(label);
        _items[index]->update();
    }
}

void NavigationBar::setCurrentIndex(int index)
{
    // Out-of-range indices leave the selection as it is.
    if (index < 0 || index >= _items.size())
        return;
    _items[index]->setChecked(true);
    // The bar is one Tab stop, the current destination (as a group of radio buttons); the arrows
    // move between the destinations.
    for (qsizetype i = 0; i < _items.size(); ++i)
        _items[i]->setFocusPolicy(i == index ? Qt::TabFocus : Qt::NoFocus);
    // Focus policies are reset even for the current index, but currentChanged fires only on a real
    // change.
    if (_current == index)
        return;
    _current = index;
    // Every destination repaints, because both the old and the new one changed their checked look.
    for (auto *d : std::as_const(_items))
        d->update();
    Q_EMIT currentChanged(index);
}

int NavigationBar::count() const
{
    return int(_items.size());
}

QWidget *NavigationBar::destination(int index) const
{
    return index >= 0 && index < _items.size() ? _items[index] : nullptr;
}

QSize NavigationBar::sizeHint() const
{
    // 96 px per destination and at least one slot; three destinations give 288 × 80.
    return {qMax(1, int(_items.size())) * 96, 80};
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::of(this).colorScheme.surfaceContainer);
}

} // namespace tk
