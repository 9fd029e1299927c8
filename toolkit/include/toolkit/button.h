#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"
#include "toolkit/theme.h"

#include <QPushButton>
#include <QToolButton>

#include <optional>

namespace tk {

class CircularProgress;

enum class ButtonVariant { filled, tonal, outlined, text, elevated };

// A named look for a Button, declared once and handed to every button that wears it. Unset
// members keep the variant's defaults; colours given by role follow the theme.
struct TOOLKIT_EXPORT ButtonStyle
{
    ButtonVariant variant = ButtonVariant::filled;
    int height = 40;
    std::optional<qreal> cornerRadius;   // default: fully rounded
    std::optional<int> horizontalPadding;
    ColorRef background, foreground, border;
    ColorRef gradientFrom, gradientTo;   // a left-to-right fill instead of the background
    ColorRef progressColor;              // the loading ring; default: the label's colour
    std::optional<QFont> font;           // default: the theme's labelLarge
    std::optional<QString> iconName;
    bool fullWidth = false;
};

// A Material 3 common button on QPushButton: 40 high, fully rounded, 24 side padding (text:
// 12), label in the theme's labelLarge. Shapes and colours come from the theme's style sheet
// (selected by the "tkVariant" property); any colour or size override makes the button carry
// a small style sheet of its own, regenerated when the theme changes.
class TOOLKIT_EXPORT Button : public QPushButton
{
    Q_OBJECT
public:
    explicit Button(const QString &text = {}, ButtonVariant variant = ButtonVariant::filled,
                    QWidget *parent = nullptr);
    Button(const QString &text, const ButtonStyle &style, QWidget *parent = nullptr);

    // Everything a style names, in one go.
    void setButtonStyle(const ButtonStyle &style);

    void setVariant(ButtonVariant variant);
    ButtonVariant variant() const { return _variant; }

    // A Material icon before the label (18 px, drawn in the label colour).
    void setIconName(const QString &name);
    QString iconName() const { return _iconName; }

    void setButtonHeight(int height);               // default 40
    void setCornerRadius(std::optional<qreal> r);   // default: fully rounded
    qreal cornerRadius() const { return _radius.value_or(_height / 2.0); }
    void setHorizontalPadding(std::optional<int> px);
    void setBackground(const ColorRef &color);
    void setForeground(const ColorRef &color);
    void setBorderColor(const ColorRef &color);     // outlined and any variant with a border
    // A horizontal gradient fill instead of the background colour (from left to right).
    void setGradient(const ColorRef &from, const ColorRef &to);
    // Expanding horizontally (full width of its row).
    void setFullWidth(bool full);

    // While loading the label and icon give way to a small progress ring and the button
    // does not react to clicks (it is not disabled, so its colours stay).
    void setLoading(bool loading);
    bool isLoading() const { return _loading; }
    // The ring's colour (default: the label's, grey while disabled).
    void setProgressColor(const ColorRef &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    ButtonVariant _variant;
    QString _iconName;
    int _height = 40;
    std::optional<qreal> _radius;
    std::optional<int> _padding;
    ColorRef _background, _foreground, _border;
    ColorRef _gradFrom, _gradTo;
    ColorRef _progress;
    bool _loading = false;
    bool _refreshing = false;
    CircularProgress *_ring = nullptr;
    QString _ownSheet;
    QString _iconKey; // what the icon shown was drawn from
};

enum class IconButtonVariant { standard, filled, tonal, outlined };

// A 40 x 40 round icon button (24 px icon) on QToolButton; tooltip via setToolTip.
class TOOLKIT_EXPORT IconButton : public QToolButton
{
    Q_OBJECT
public:
    explicit IconButton(const QString &iconName = {}, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    QString iconName() const { return _iconName; }
    void setVariant(IconButtonVariant variant);
    void setIconColor(const ColorRef &color);   // default: onSurfaceVariant (standard)
    void setBackground(const ColorRef &color);
    void setIconPixelSize(int size);            // default 24
    void setButtonSize(int size);               // default 40

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    QString _iconName;
    IconButtonVariant _variant = IconButtonVariant::standard;
    ColorRef _iconColor, _background;
    int _iconSize = 24;
    int _size = 40;
    bool _refreshing = false;
};

// A floating action button: 56 x 56, corner 16 (or circular), primaryContainer by default.
class TOOLKIT_EXPORT FloatingActionButton : public QPushButton
{
    Q_OBJECT
public:
    explicit FloatingActionButton(const QString &iconName = QStringLiteral("add"), QWidget *parent = nullptr);

    void setIconName(const QString &name);
    void setCircular(bool circular);
    bool isCircular() const { return _circular; }
    void setBackground(const ColorRef &color);
    void setForeground(const ColorRef &color);

    QSize sizeHint() const override { return {56, 56}; }

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    QString _iconName;
    bool _circular = false;
    ColorRef _background, _foreground;
    bool _refreshing = false;
};

} // namespace tk
