#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

namespace tk {

// filled: the Material Icons font. outlined: the outlined Material Symbols font, where it is
// installed and has the icon; otherwise the filled glyph stands in.
enum class IconStyle { filled, outlined };

// Material Design Icons by ligature name ("folder", "visibility_off", "arrow_back", ...).
// The font is looked up on first use; without it a few common icons are painted and the
// rest show as a small rounded square, so nothing breaks when the font is absent.
class TOOLKIT_EXPORT Icon
{
public:
    // Loads the icon font from path, or when path is empty from the usual places: beside the
    // executable (data/assets/fonts) and the system's material-design-icons-iconfont folder.
    static bool loadFont(const QString &path = {});
    static bool fontAvailable();
    static QString fontFamily();

    // The same for the outlined font ("Material Symbols Outlined", a variable font whose default
    // instance is the outlined one): from path, or beside the executable (data/assets/fonts).
    static bool loadOutlinedFont(const QString &path = {});
    static bool outlinedFontAvailable();
    static QString outlinedFontFamily();
    // Whether name is drawn from the outlined font in the outlined style (else from the filled one).
    static bool hasOutlined(const QString &name);

    static void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color,
                      IconStyle style = IconStyle::filled);
    static QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0,
                          IconStyle style = IconStyle::filled);
    // An icon with a Normal and a Disabled (38 %) pixmap.
    static QIcon icon(const QString &name, const QColor &color, int size = 24,
                      std::optional<QColor> disabledColor = std::nullopt, IconStyle style = IconStyle::filled);
};

// A widget showing one icon; the colour follows the theme when given as a role.
class TOOLKIT_EXPORT IconView : public QWidget
{
    Q_OBJECT
public:
    explicit IconView(const QString &name = {}, int size = 24, QWidget *parent = nullptr);

    void setName(const QString &name);
    QString name() const { return _name; }
    void setIconStyle(IconStyle style);
    IconStyle iconStyle() const { return _style; }
    void setIconSize(int size);
    int iconSize() const { return _size; }
    // Default: onSurfaceVariant.
    void setColor(const ColorRef &color);
    // A filled circle (or rounded square with radius) behind the icon; unset: none.
    void setBackground(const ColorRef &color, int diameter = 0, qreal radius = -1);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    IconStyle _style = IconStyle::filled;
    int _size = 24;
    ColorRef _color;
    ColorRef _background;
    int _diameter = 0;
    qreal _radius = -1;
};

} // namespace tk
