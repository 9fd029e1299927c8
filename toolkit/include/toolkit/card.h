#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QFrame>

#include <optional>

namespace tk {

// A rounded card (corner 12 by default) painted with the theme's card colour, or a given
// colour, with an optional border and soft shadow. The frosted variant is a translucent fill
// with a faint light border, for cards over images. Lay children out with a layout on it.
class TOOLKIT_EXPORT Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

    void setRadius(qreal radius);
    qreal radius() const;
    void setColor(const ColorRef &color);
    // A border of width px in color; width 0 removes it.
    void setBorder(const ColorRef &color, qreal width = 1);
    // Translucent fill (white at fillOpacity on dark themes, the surface at 70 % on light ones
    // unless a colour is set) with a light border.
    void setFrosted(bool frosted, qreal fillOpacity = 0.10);
    // A soft shadow blurRadius wide, offset down by dy; blurRadius 0 removes it.
    void setShadow(qreal blurRadius, qreal dy = 2, const QColor &color = QColor(0, 0, 0, 40));
    // A horizontal gradient fill (left to right) instead of the colour.
    void setGradient(const QColor &from, const QColor &to);
    // Children are clipped to the rounded shape: the corners outside it are painted over in
    // outside (the colour behind the card; default the parent's window colour).
    void setClipContent(bool clip, std::optional<QColor> outside = std::nullopt);
    // Click handling (cursor, hover layer, clicked signal) for tappable cards. Assistive
    // technology sees a tappable card as a button named by its accessible name (else its first
    // text) whose press is a click.
    void setClickable(bool clickable);
    bool isClickable() const { return _clickable; }
    // What a tap does: clicked(), when the card is tappable.
    void click();
    // A tappable card that stands for one choice among several (a plan): assistive technology
    // sees a radio button, checked while chosen, and the arrow keys move to the previous or next
    // choice among its siblings and choose it, as in a group of radio buttons. Drawing the choice
    // stays with the screen.
    void setChoice(bool isChoice, bool chosen = false);

    QColor effectiveColor() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    class Corners;
    std::optional<qreal> _radius;
    ColorRef _color;
    ColorRef _borderColor;
    qreal _borderWidth = 0;
    bool _frosted = false;
    qreal _frostOpacity = 0.10;
    QColor _gradFrom, _gradTo;
    Corners *_corners = nullptr;
    std::optional<QColor> _outside;
    bool _clickable = false;
    bool _choice = false;
    bool _hover = false;
    bool _pressed = false;
};

} // namespace tk
