/*
 * A text field built from a QLineEdit or a QPlainTextEdit inside a styled QFrame box, with a label
 * that floats above the editor, an optional prefix icon, a suffix button, a visibility toggle and
 * supporting text below. Exactly one of _line and _plain exists, chosen at construction, and
 * editor() returns it. Setters store their value and call refresh, which rebuilds the box sheet,
 * editor palette, icon colours, margins and supporting text, and ends with updateLabel. An event
 * filter on the editor tracks focus into the box's tkFocused property, so the style's property
 * selectors restyle the box.
 */
#include "toolkit/text_field.h"

#include "style_util.h"
#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

QString variantName(TextFieldVariant v)
{
    switch (v) {
    case TextFieldVariant::outlined: return u"outlined"_s;
    case TextFieldVariant::filled: return u"filled"_s;
    case TextFieldVariant::plain: return u"plain"_s;
    }
    // Reached only for a value outside the three enumerators; it falls back to outlined.
    return u"outlined"_s;
}

bool anySet(const TextFieldColors &c)
{
    // Any colour override means the box needs its own sheet in refresh.
    return c.fill.isSet() || c.border.isSet() || c.focusBorder.isSet() || c.text.isSet() || c.hint.isSet()
           || c.icon.isSet() || c.label.isSet();
}

} // namespace

TextField::TextField(QWidget *parent)
    : TextField(false, 0, parent)
{
}

TextField *TextField::multiLine(int minLines, QWidget *parent)
{
    // With minLines 0, the field stretches to fill its layout instead of taking a minimum height.
    return new TextField(true, minLines, parent);
}

TextField::TextField(bool multi, int minLines, QWidget *parent)
    : QWidget(parent)
    , _minLines(minLines)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    _box = new QFrame(this);
    _box->setObjectName(u"tkFieldBox"_s);
    // The properties are set before any sheet applies, so property selectors match from the start.
    _box->setProperty("tkVariant", variantName(_variant));
    _box->setProperty("tkFocused", false);
    _box->setProperty("tkError", false);
    // Only a multi-line field without minLines gets stretch, matching its Expanding size policy
    // below.
    column->addWidget(_box, multi && minLines == 0 ? 1 : 0);

    _row = new QHBoxLayout(_box);
    _row->setSpacing(12);

    _middle = new QWidget(_box);
    auto *middle = new QVBoxLayout(_middle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    // Hidden until updateLabel floats it.
    _label = new Label({}, TextRole::bodySmall, _middle);
    _label->setObjectName(u"tkFieldLabel"_s);
    _label->setElided(true);
    _label->hide();
    middle->addWidget(_label);

    // The editor font comes from the parent's theme once, at construction.
    const QFont editorFont = Theme::of(parent).font(TextRole::bodyLarge);
    if (multi) {
        _plain = new QPlainTextEdit(_middle);
        _plain->setObjectName(u"tkEditor"_s);
        _plain->setFrameShape(QFrame::NoFrame);
        _plain->setFont(editorFont);
        // No document margin and an unfilled viewport let the box's own padding and background
        // show through.
        _plain->document()->setDocumentMargin(0);
        _plain->viewport()->setAutoFillBackground(false);
        // Focus events reach eventFilter, which drives tkFocused and the label.
        _plain->installEventFilter(this);
        middle->addWidget(_plain, 1);
        connect(_plain, &QPlainTextEdit::textChanged, this, [this] {
            updateLabel();
            Q_EMIT textChanged(_plain->toPlainText());
        });
        // Multi-line text has 12 px above and below and starts at the top; a single line is
        // centred in a fixed-height box.
        _row->setContentsMargins(16, 12, 16, 12);
        _row->setAlignment(Qt::AlignTop);
        if (minLines > 0) {
            // The minimum height is lines times line spacing plus 4; three lines at 20 px give 64.
            const int line = QFontMetrics(editorFont).lineSpacing();
            _plain->setMinimumHeight(line * minLines + 4);
        } else {
            _plain->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        }
    } else {
        _line = new QLineEdit(_middle);
        _line->setObjectName(u"tkEditor"_s);
        _line->setFrame(false);
        _line->setFont(editorFont);
        _line->installEventFilter(this);
        middle->addWidget(_line);
        connect(_line, &QLineEdit::textChanged, this, [this](const QString &t) {
            updateLabel();
            Q_EMIT textChanged(t);
        });
        connect(_line, &QLineEdit::returnPressed, this, &TextField::submitted);
        _row->setContentsMargins(16, 0, 16, 0);
        _box->setFixedHeight(_height);
    }
    _row->addWidget(_middle, 1);
    // Focusing the field or its box focuses the editor.
    setFocusProxy(editor());
    _box->setFocusProxy(editor());

    _supporting = new Label({}, TextRole::bodySmall, this);
    _supporting->setObjectName(u"tkFieldSupporting"_s);
    _supporting->setWordWrap(true);
    _supporting->setContentsMargins(16, 0, 16, 0);
    _supporting->hide();
    column->addWidget(_supporting);

    setSizePolicy(QSizePolicy::Expanding, multi && minLines == 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // Applies colours and margins once everything exists.
    refresh();
}

QWidget *TextField::editor() const
{
    return _line ? static_cast<QWidget *>(_line) : static_cast<QWidget *>(_plain);
}

void TextField::setVariant(TextFieldVariant variant)
{
    _variant = variant;
    _box->setProperty("tkVariant", variantName(variant));
    // Repolish lets selectors on tkVariant take the new value before refresh rebuilds the box's
    // own sheet.
    detail::repolish(_box);
    refresh();
}

void TextField::setLabel(const QString &label)
{
    _labelText = label;
    updateLabel();
    updateAccessibleName();
}

void TextField::setHint(const QString &hint)
{
    _hint = hint;
    updateLabel();
    updateAccessibleName();
}

void TextField::updateAccessibleName()
{
    // The field is named by its label, else its hint, unless the screen named it itself.
    const QString name = _labelText.isEmpty() ? _hint : _labelText;
    const QString current = editor()->accessibleName();
    // Only an empty name, or the one this method set last time, is replaced. If the label "Email"
    // set the name and the screen then set "Sign-in email", a later label change keeps "Sign-in
    // email".
    if (current.isEmpty() || current == _accessibleName)
        editor()->setAccessibleName(name);
    _accessibleName = name;
}

void TextField::setText(const QString &text)
{
    if (_line)
        _line->setText(text);
    else
        _plain->setPlainText(text);
    updateLabel();
}

QString TextField::text() const
{
    return _line ? _line->text() : _plain->toPlainText();
}

void TextField::setPrefixIcon(const QString &iconName)
{
    // Created once, in front of the text column, and top-aligned in a multi-line field; an empty
    // name later hides it rather than removing it.
    if (!_prefix) {
        _prefix = new IconView(iconName, 24, _box);
        _prefix->setObjectName(u"tkFieldPrefix"_s);
        _row->insertWidget(0, _prefix, 0, _plain ? Qt::AlignTop : Qt::AlignVCenter);
    }
    _prefix->setName(iconName);
    _prefix->setVisible(!iconName.isEmpty());
    refresh();
}

IconButton *TextField::setSuffixIcon(const QString &iconName, std::function<void()> onClicked)
{
    if (!_suffix) {
        _suffix = new IconButton(iconName, _box);
        _suffix->setObjectName(u"tkFieldSuffix"_s);
        _row->addWidget(_suffix, 0, Qt::AlignVCenter);
    }
    // Earlier callbacks are dropped so that repeated calls do not stack them.
    _suffix->disconnect(this);
    _suffix->setIconName(iconName);
    _suffix->setVisible(!iconName.isEmpty());
    // Without a callback, the icon is only decoration: clicks pass through and Tab skips it.
    _suffix->setAttribute(Qt::WA_TransparentForMouseEvents, !onClicked);
    _suffix->setFocusPolicy(onClicked ? Qt::TabFocus : Qt::NoFocus);
    if (onClicked)
        connect(_suffix, &QToolButton::clicked, this, [onClicked] { onClicked(); });
    refresh();
    return _suffix;
}

void TextField::setObscured(bool obscured, bool toggle)
{
    // Only a single-line field can be obscured; for multi-line fields the call does nothing.
    if (!_line)
        return;
    _obscured = obscured;
    _line->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // The toggle is created once and never removed; it is shown only while both toggle and
    // obscured are true.
    if (toggle && !_toggle) {
        _toggle = new IconButton(u"visibility"_s, _box);
        _toggle->setObjectName(u"tkFieldVisibility"_s);
        _row->addWidget(_toggle, 0, Qt::AlignVCenter);
        connect(_toggle, &QToolButton::clicked, this, [this] {
            // A click flips the echo mode directly; refresh then swaps the toggle's icon and
            // tooltip.
            const bool hidden = _line->echoMode() == QLineEdit::Password;
            _line->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            refresh();
        });
    }
    if (_toggle)
        _toggle->setVisible(toggle && obscured);
    refresh();
}

void TextField::setErrorText(const QString &error)
{
    _error = error;
    // tkError drives the box's error selectors, and refresh moves the error into the supporting
    // text.
    _box->setProperty("tkError", !error.isEmpty());
    detail::repolish(_box);
    refresh();
}

void TextField::setHelperText(const QString &helper)
{
    _helper = helper;
    refresh();
}

void TextField::setColors(const TextFieldColors &colors)
{
    _colors = colors;
    refresh();
}

void TextField::setCornerRadius(qreal radius)
{
    _radius = radius;
    refresh();
}

void TextField::setBoxHeight(int height)
{
    _height = height;
    // Only a single-line box has a fixed height; for a multi-line field the value is only stored.
    if (_line)
        _box->setFixedHeight(height);
}

void TextField::setReadOnly(bool readOnly)
{
    if (_line)
        _line->setReadOnly(readOnly);
    else
        _plain->setReadOnly(readOnly);
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    // Only the editor's focus changes update tkFocused and the label; every event still goes on to
    // the base filter.
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        _focused = event->type() == QEvent::FocusIn;
        _box->setProperty("tkFocused", _focused);
        detail::repolish(_box);
        updateLabel();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A parent change can bring a different Theme::of(this), and a language change must
    // re-translate the toggle's tooltip.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange)
        refresh();
}

void TextField::updateLabel()
{
    const bool hasLabel = !_labelText.isEmpty();
    // The label floats above the editor when the field has focus, has text or is multi-line;
    // otherwise the label text serves as the placeholder. When the label floats, the hint becomes
    // the placeholder.
    const bool floated = hasLabel && (_focused || !text().isEmpty() || _plain);
    _label->setText(_labelText);
    _label->setVisible(floated);
    const QString placeholder = hasLabel && !floated ? _labelText : _hint;
    if (_line)
        _line->setPlaceholderText(placeholder);
    else
        _plain->setPlaceholderText(placeholder);
    const Theme theme = Theme::of(this);
    // Colour precedence: the error colour, then the focus colour (the focusBorder override or
    // primary), then the label colour.
    const QColor labelColor = !_error.isEmpty() ? theme.colorScheme.error
                              : _focused        ? theme.resolve(_colors.focusBorder, theme.colorScheme.primary)
                                                : theme.resolve(_colors.label, theme.colorScheme.onSurfaceVariant);
    _label->setColor(labelColor);
}

void TextField::refresh()
{
    // Guards against re-entry, so a refresh started while one is running returns at once.
    if (_refreshing)
        return;
    _refreshing = true;
    const Theme theme = Theme::of(this);
    const ColorScheme &s = theme.colorScheme;

    // The box gets its own sheet only for colour overrides or a radius that differs from the
    // theme's; otherwise it is cleared and the theme's sheet applies.
    if (anySet(_colors) || _radius != theme.radii.textField) {
        detail::setOwnSheet(_box, detail::fieldBoxRules(u"QFrame#tkFieldBox"_s, _variant,
                                                        detail::fieldColors(theme, _variant, _colors), _radius));
    } else {
        detail::setOwnSheet(_box, QString());
    }

    const QColor text = theme.resolve(_colors.text, s.onSurface);
    const QColor hint = theme.resolve(_colors.hint, s.onSurfaceVariant);
    // The palette is changed on a copy and set only when it differs, which avoids a needless
    // PaletteChange.
    QPalette pal = editor()->palette();
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Disabled, QPalette::Text, withOpacity(text, 0.38));
    pal.setColor(QPalette::PlaceholderText, hint);
    // A transparent base lets the box fill show behind the text.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, s.primary);
    pal.setColor(QPalette::HighlightedText, s.onPrimary);
    if (pal != editor()->palette())
        editor()->setPalette(pal);

    const QColor icon = theme.resolve(_colors.icon, s.onSurfaceVariant);
    if (_prefix)
        _prefix->setColor(icon);
    if (_suffix)
        _suffix->setIconColor(_error.isEmpty() ? icon : s.error);
    if (_toggle) {
        _toggle->setIconColor(icon);
        // The icon and tooltip name the action: while the text is hidden, they offer to show it.
        _toggle->setIconName(_line->echoMode() == QLineEdit::Password ? u"visibility"_s : u"visibility_off"_s);
        // Qt has no words for these: an application's translator gives them ("tk::TextField").
        _toggle->setToolTip(_line->echoMode() == QLineEdit::Password ? tr("Show") : tr("Hide"));
    }
    // isVisibleTo reads the set visibility even before the field is shown.
    const bool prefix = _prefix && _prefix->isVisibleTo(this);
    const bool suffix = (_suffix && _suffix->isVisibleTo(this)) || (_toggle && _toggle->isVisibleTo(this));
    const QMargins m = _row->contentsMargins();
    // The sides hold 16 px, shrinking to 12 next to a prefix icon and to 4 next to a suffix or
    // toggle button; top and bottom keep the constructor's values.
    _row->setContentsMargins(prefix ? 12 : 16, m.top(), suffix ? 4 : 16, m.bottom());

    // An error takes the place of the helper text and turns it the error colour.
    const QString supporting = _error.isEmpty() ? _helper : _error;
    _supporting->setText(supporting);
    _supporting->setColor(_error.isEmpty() ? ColorRef(ColorRole::onSurfaceVariant) : ColorRef(ColorRole::error));
    _supporting->setVisible(!supporting.isEmpty());
    // The guard is cleared before updateLabel, which runs last so the label colour reflects the
    // current error.
    _refreshing = false;
    updateLabel();
}

} // namespace tk
