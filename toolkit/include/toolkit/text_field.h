#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QWidget>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;

namespace tk {

class IconButton;
class IconView;
class Label;

enum class TextFieldVariant { outlined, filled, plain };

// Optional colours for fields on a fixed background (e.g. always-dark screens).
struct TOOLKIT_EXPORT TextFieldColors
{
    ColorRef fill;      // box fill; outlined default transparent, filled surfaceContainerHighest
    ColorRef border;    // outline / underline; default outline
    ColorRef focusBorder;   // default primary
    ColorRef text;      // default onSurface
    ColorRef hint;      // default onSurfaceVariant
    ColorRef icon;      // default onSurfaceVariant
    ColorRef label;     // default onSurfaceVariant (primary while focused)
};

// A Material 3 text field: a 56-high box (corner 4) with an optional label that sits in the
// middle while the field is empty and unfocused and moves to the top otherwise, a hint shown
// while empty, prefix and suffix icons, obscured text with a visibility toggle, and an error
// text below the box (which also turns the box to the error colour). The editor inside is a
// plain QLineEdit, or a QPlainTextEdit in the multi-line variant.
class TOOLKIT_EXPORT TextField : public QWidget
{
    Q_OBJECT
public:
    explicit TextField(QWidget *parent = nullptr);
    // Multi-line variant: the box grows with its content from minLines (0: fills the height).
    static TextField *multiLine(int minLines = 3, QWidget *parent = nullptr);

    void setVariant(TextFieldVariant variant);
    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setText(const QString &text);
    QString text() const;

    void setPrefixIcon(const QString &iconName);
    // An icon button at the end; onClicked may be empty (icon only).
    IconButton *setSuffixIcon(const QString &iconName, std::function<void()> onClicked = {});
    // Hides the characters behind bullets; with toggle a visibility button shows them on demand.
    void setObscured(bool obscured, bool toggle = true);
    bool isObscured() const { return _obscured; }

    void setErrorText(const QString &error);    // empty clears
    QString errorText() const { return _error; }
    void setHelperText(const QString &helper);
    void setColors(const TextFieldColors &colors);
    void setCornerRadius(qreal radius);
    void setBoxHeight(int height);              // single-line only; default 56
    void setReadOnly(bool readOnly);

    // Null for the other variant.
    QLineEdit *lineEdit() const { return _line; }
    QPlainTextEdit *plainTextEdit() const { return _plain; }
    QWidget *editor() const;
    QFrame *box() const { return _box; }

Q_SIGNALS:
    void textChanged(const QString &text);
    // Enter in a single-line field.
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TextField(bool multi, int minLines, QWidget *parent);
    void refresh();
    void updateLabel();
    void updateAccessibleName();

    TextFieldVariant _variant = TextFieldVariant::outlined;
    TextFieldColors _colors;
    QFrame *_box;
    QHBoxLayout *_row;
    QWidget *_middle;
    Label *_label;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_plain = nullptr;
    IconView *_prefix = nullptr;
    IconButton *_suffix = nullptr;
    IconButton *_toggle = nullptr;
    Label *_supporting;
    QString _labelText, _hint, _error, _helper;
    QString _accessibleName;
    qreal _radius = 4;
    int _height = 56;
    int _minLines = 3;
    bool _obscured = false;
    bool _focused = false;
    bool _refreshing = false;
};

} // namespace tk
