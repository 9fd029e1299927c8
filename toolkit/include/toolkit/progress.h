#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace tk {

// A circular progress indicator: 48 across with a 4-wide stroke by default, determinate
// (value 0..1) or indeterminate (no value; animated while visible). Colour default primary.
class TOOLKIT_EXPORT CircularProgress : public QWidget
{
    Q_OBJECT
public:
    explicit CircularProgress(QWidget *parent = nullptr);

    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return _value; }
    void setDiameter(int diameter);
    int diameter() const { return _diameter; }
    void setStrokeWidth(qreal width);
    void setColor(const ColorRef &color);
    const ColorRef &color() const { return _color; }
    void setTrackColor(const ColorRef &color);  // default: none for indeterminate, surfaceContainerHighest otherwise

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    std::optional<qreal> _value;
    int _diameter = 48;
    qreal _stroke = 4;
    ColorRef _color, _track;
    QVariantAnimation *_anim;
};

// A linear progress indicator, 4 high, rounded; determinate or indeterminate like the ring.
class TOOLKIT_EXPORT LinearProgress : public QWidget
{
    Q_OBJECT
public:
    explicit LinearProgress(QWidget *parent = nullptr);

    void setValue(std::optional<qreal> value);   // values above 1 fill the bar
    std::optional<qreal> value() const { return _value; }
    void setBarHeight(int height);
    void setColor(const ColorRef &color);        // default primary
    void setTrackColor(const ColorRef &color);   // default surfaceContainerHighest

    QSize sizeHint() const override { return {160, _height}; }
    QSize minimumSizeHint() const override { return {16, _height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    std::optional<qreal> _value;
    int _height = 4;
    ColorRef _color, _track;
    QVariantAnimation *_anim;
};

} // namespace tk
