/*
 * A fixed-height, 32-pixel push button whose checkability follows its variant: choice and filter
 * chips toggle, other variants do not. Appearance that depends on theme and state is recomputed by
 * refresh(), which runs on construction, on variant, icon or colour changes, on toggling, on
 * polish and on style, palette, enabled or parent changes. refresh() sets a per-widget style sheet
 * when custom selected colours are given and picks the icon and its tint. A selected filter chip
 * shows a check icon instead of its own, and a selected choice chip cannot be unselected by
 * clicking it.
 */
#include "toolkit/chip.h"

#include "style_util.h"
#include "toolkit/accessibility.h"
#include "toolkit/icon.h"
#include "toolkit/theme.h"

#include <QEvent>

using namespace Qt::StringLiterals;

namespace tk {

Chip::Chip(const QString &text, ChipVariant variant, QWidget *parent)
    : QPushButton(text, parent)
    , _variant(variant)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The font comes from the parent's theme once, at construction.
    setFont(Theme::of(parent).font(TextRole::labelLarge));
    setIconSize(QSize(18, 18));
    setFixedHeight(32);
    // Toggling reruns refresh so the icon and its tint follow the checked state.
    connect(this, &QPushButton::toggled, this, [this] { refresh(); });
    installAccessibility();
    // Called last, after sizing and accessibility, to set checkability and do the first refresh.
    setVariant(variant);
}

void Chip::setVariant(ChipVariant variant)
{
    _variant = variant;
    setCheckable(variant == ChipVariant::choice || variant == ChipVariant::filter);
    refresh();
}

void Chip::setIconName(const QString &name)
{
    _iconName = name;
    refresh();
    // The icon's presence changes the width that sizeHint reports.
    updateGeometry();
}

void Chip::setSelectedColors(const ColorRef &background, const ColorRef &foreground)
{
    _selBackground = background;
    _selForeground = foreground;
    refresh();
}

QSize Chip::sizeHint() const
{
    // Text advance plus 32 of padding, plus 18 for the icon and 8 of gap; 40-pixel text with an
    // icon gives 98.
    int w = fontMetrics().horizontalAdvance(text()) + 32;
    if (!icon().isNull())
        w += 18 + 8;
    return {w, 32};
}

void Chip::nextCheckState()
{
    // A selected choice chip stays selected: choosing it again changes nothing.
    if (_variant == ChipVariant::choice && isChecked())
        return;
    QPushButton::nextCheckState();
}

void Chip::keyPressEvent(QKeyEvent *event)
{
    if (!detail::clickOnEnter(this, event))
        QPushButton::keyPressEvent(event);
}

bool Chip::event(QEvent *event)
{
    // Polish comes once the widget has its style, so the theme colours are read again then.
    if (event->type() == QEvent::Polish)
        refresh();
    return QPushButton::event(event);
}

void Chip::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::EnabledChange || event->type() == QEvent::ParentChange)
        refresh();
}

void Chip::refresh()
{
    // The calls below can raise change events that come back into refresh; the flag turns those
    // into no-ops.
    if (_refreshing)
        return;
    _refreshing = true;
    const Theme t = Theme::of(this);
    const ColorScheme &s = t.colorScheme;
    const QColor selBg = t.resolve(_selBackground, s.secondaryContainer);
    const QColor selFg = t.resolve(_selForeground, s.onSecondaryContainer);
    // A sheet is set only for custom selected colours; hover blends 8% of the foreground into the
    // background.
    if (_selBackground.isSet() || _selForeground.isSet()) {
        detail::setOwnSheet(this, u"tk--Chip:checked { background: %1; color: %2; border-color: %1; }\n"
                                  "tk--Chip:checked:hover { background: %3; border-color: %3; }\n"_s
                                      .arg(detail::css(selBg), detail::css(selFg), detail::css(blend(selBg, selFg, 0.08))));
    } else {
        detail::setOwnSheet(this, QString());
    }
    QString iconName = _iconName;
    // Checked chips tint the icon with the selected foreground, resolved from the theme when none
    // is set.
    QColor iconColor = isChecked() ? selFg : s.primary;
    if (_variant == ChipVariant::filter && isChecked())
        iconName = u"check"_s;
    if (iconName.isEmpty())
        setIcon(QIcon());
    else
        setIcon(Icon::icon(iconName, iconColor, 18));
    _refreshing = false;
}

} // namespace tk
