#pragma once

#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <QStringView>
#include <QWidget>

class QPainter;

namespace SocialLogos {

// A minimal reader of SVG path data: M, L, H, V, C, A and Z in both cases. S and s are read but
// not drawn; every other letter is not a command. Never fails: it always ends and gives a path.
QPainterPath _parseSvgPath(QStringView data);

} // namespace SocialLogos

// Paints Google's "G" mark, drawn in a 48 x 48 box and scaled uniformly by the area's width.
class GoogleLogoPainter
{
public:
    void paint(QPainter &canvas, const QSizeF &size) const;
    // Its drawing depends on nothing but the area, which a repaint covers anyway.
    bool shouldRepaint(const GoogleLogoPainter &oldPainter) const;
};

// Paints the Apple mark in one colour, drawn in a 100 x 100 box and scaled by the area's width.
class AppleLogoPainter
{
public:
    explicit AppleLogoPainter(QColor color);

    void paint(QPainter &canvas, const QSizeF &size) const;
    bool shouldRepaint(const AppleLogoPainter &oldPainter) const;

    QColor color;
};

class GoogleLogo : public QWidget
{
    Q_OBJECT

public:
    explicit GoogleLogo(qreal size = 24, QWidget *parent = nullptr);

    qreal logoSize() const { return _size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _size;
};

class AppleLogo : public QWidget
{
    Q_OBJECT

public:
    explicit AppleLogo(qreal size = 24, QColor color = Qt::white, QWidget *parent = nullptr);

    qreal logoSize() const { return _size; }
    QColor color() const { return _painter.color; }
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _size;
    AppleLogoPainter _painter;
};

// The letter "f" in Helvetica at the heaviest weight, one line of exactly the font size.
class FacebookLogo : public QWidget
{
    Q_OBJECT

public:
    explicit FacebookLogo(qreal size = 26, QColor color = Qt::white, QWidget *parent = nullptr);

    qreal logoSize() const { return _size; }
    QColor color() const { return _color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont letterFont() const;
    QRectF letterRect() const; // the line box united with the letter's ink, in line coordinates

    qreal _size;
    QColor _color;
};
