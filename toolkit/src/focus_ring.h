#pragma once

#include <QPointer>
#include <QWidget>

namespace tk::detail {

// The focus indicator of the keyboard: a ring in the theme's primary colour, with a light inner
// line so that it shows on dark and light backgrounds alike, 3 px outside the focused control and
// following its shape. One for the application; it lies over the control's parent, so it moves
// and is clipped with the control (in a scrolled page, say).
class FocusRing : public QWidget
{
public:
    // Puts the ring around target (nullptr hides it).
    static void showAround(QWidget *target);
    // Whether the ring goes around w (a list marks its current row itself, a kit text field its box,
    // a dialog's layer is no control).
    static bool wanted(const QWidget *w);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FocusRing();
    void follow(QWidget *target);
    void watch(bool on);
    void place();
    QWidget *hostFor(const QWidget *target) const;

    QPointer<QWidget> _target;
    QList<QPointer<QWidget>> _watched; // the control and its ancestors below the ring's parent
};

} // namespace tk::detail
