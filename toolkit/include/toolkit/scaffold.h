#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QFrame>
#include <QWidget>

class QVBoxLayout;

namespace tk {

// A page frame: app bar on top, body filling the rest, optional bottom bar, and an optional
// floating action button 16 from the bottom-right corner of the body. Paints the theme's
// page background unless a colour is set.
class TOOLKIT_EXPORT Scaffold : public QWidget
{
    Q_OBJECT
public:
    explicit Scaffold(QWidget *parent = nullptr);

    // Each takes ownership and replaces (deleting) an earlier one; nullptr removes.
    void setAppBar(QWidget *appBar);
    void setBody(QWidget *body);
    void setBottomBar(QWidget *bar);
    void setFloatingActionButton(QWidget *fab);
    QWidget *appBar() const { return _appBar; }
    QWidget *body() const { return _body; }
    QWidget *bottomBar() const { return _bottom; }
    QWidget *floatingActionButton() const { return _fab; }

    void setBackground(const ColorRef &color);
    void setTransparent(bool transparent);   // paint nothing (for pages over an image)

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void replace(QWidget *&slot, QWidget *w, int index);
    void placeFab();

    QVBoxLayout *_layout;
    QWidget *_appBar = nullptr;
    QWidget *_body = nullptr;
    QWidget *_bottom = nullptr;
    QWidget *_fab = nullptr;
    ColorRef _background;
    bool _transparent = false;
};

// A 1-px line in outlineVariant, horizontal, with an optional inset at its start.
class TOOLKIT_EXPORT Divider : public QWidget
{
    Q_OBJECT
public:
    explicit Divider(int indent = 0, QWidget *parent = nullptr);
    void setIndent(int indent);
    void setColor(const ColorRef &color);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _indent = 0;
    ColorRef _color;
};

} // namespace tk
