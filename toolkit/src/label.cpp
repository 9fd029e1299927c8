/*
 * A QLabel whose font and text colour come from the theme's style for a text role and a colour
 * reference, with optional per-label weight, size and family on top. refresh re-applies them on
 * polish and on style, palette, parent or enabled changes. The full text is kept apart from what
 * is shown: in elided mode the shown text is cut with an ellipsis to the width, and the full text
 * moves into the tooltip. Changes of the full text are reported to accessibility.
 */
#include "toolkit/label.h"

#include "toolkit/accessibility.h"

#include <QAccessible>

#include <QEvent>
#include <QFontMetrics>

#include <utility>

namespace tk {

Label::Label(const QString &text, TextRole role, QWidget *parent)
    : QLabel(parent)
    , _role(role)
    , _color(ColorRole::onSurface)
    , _full(text)
{
    QLabel::setText(text);
    installAccessibility();
    refresh();
}

void Label::setRole(TextRole role)
{
    _role = role;
    refresh();
}

void Label::setColor(const ColorRef &color)
{
    _color = color.isSet() ? color : ColorRef(ColorRole::onSurface);
    refresh();
}

void Label::setWeight(int weight)
{
    _weight = weight;
    refresh();
}

void Label::setPixelSize(qreal size)
{
    _size = size;
    refresh();
}

void Label::setFamily(const QString &family)
{
    _family = family;
    refresh();
}

void Label::setElided(bool elided)
{
    _elided = elided;
    // Elision works on one line, so wrapping is turned off; the Preferred horizontal policy lets
    // layouts shrink the label below its text.
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    updateElision();
    updateGeometry();
}

void Label::setText(const QString &text)
{
    // _full is swapped first, because updateElision reads it.
    const QString old = std::exchange(_full, text);
    if (_elided)
        updateElision();
    else
        QLabel::setText(text);
    updateGeometry();
    if (old != text && QAccessible::isActive()) {
        // Also when the accessible name is another text (a caption): what the text interface reads changed.
        QAccessibleTextUpdateEvent event(this, 0, old, text);
        QAccessible::updateAccessibility(&event);
    }
}

QSize Label::minimumSizeHint() const
{
    // An elided label may shrink to no width, keeping one line's height.
    if (_elided)
        return {0, fontMetrics().height()};
    return QLabel::minimumSizeHint();
}

QSize Label::sizeHint() const
{
    // The full text's advance plus 2, so layouts offer room for the whole text when they have it.
    if (_elided)
        return {fontMetrics().horizontalAdvance(_full) + 2, fontMetrics().height()};
    return QLabel::sizeHint();
}

bool Label::event(QEvent *event)
{
    if (event->type() == QEvent::Polish)
        refresh();
    return QLabel::event(event);
}

void Label::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
        refresh();
        break;
    case QEvent::FontChange:
        if (_elided)
            updateElision();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void Label::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (_elided)
        updateElision();
}

void Label::refresh()
{
    if (_refreshing)
        return;
    _refreshing = true;
    const Theme theme = Theme::of(this);
    TextStyle st = theme.textTheme.style(_role);
    if (_weight)
        st.weight = *_weight;
    if (_size)
        st.size = *_size;
    if (!_family.isEmpty())
        st.family = _family;
    const QFont f = st.font();
    // Set only when different, sparing change events and relayout.
    if (font() != f)
        setFont(f);
    const QColor c = theme.resolve(_color, theme.colorScheme.onSurface);
    QPalette pal = palette();
    // Only Active and Disabled WindowText are compared; when both match, the palette is left alone
    // and no PaletteChange is sent.
    if (pal.color(QPalette::Active, QPalette::WindowText) != c
        || pal.color(QPalette::Disabled, QPalette::WindowText) != withOpacity(c, 0.38)) {
        pal.setColor(QPalette::Active, QPalette::WindowText, c);
        pal.setColor(QPalette::Inactive, QPalette::WindowText, c);
        pal.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(c, 0.38));
        pal.setColor(QPalette::Active, QPalette::Text, c);
        pal.setColor(QPalette::Inactive, QPalette::Text, c);
        setPalette(pal);
    }
    _refreshing = false;
}

void Label::updateElision()
{
    // The width of the contents rect, held at 0 or more, is what the text is cut to.
    const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, qMax(0, contentsRect().width()));
    if (text() != shown)
        QLabel::setText(shown);
    // The tooltip carries the full text only while it is cut, and is cleared otherwise.
    setToolTip(shown != _full ? _full : QString());
}

} // namespace tk
