#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class RoundedCard;

// Lays out one route: in windows wider than 800 logical pixels the content sits on a rounded card,
// inset by 24 and at most 700 (900 beyond 1200) wide, centred on the outer colour; in narrower
// windows the content fills the window.
class AppContainer : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of child; nullptr gives an empty box.
    explicit AppContainer(QWidget *child, QWidget *parent = nullptr);
    // A container whose child is built in its place, by build given the child's parent: a screen
    // built where it stays is styled once.
    static AppContainer *build(const std::function<QWidget *(QWidget *parent)> &build, QWidget *parent);

    QWidget *child() const { return _child; }
    // The card around the child in the wide layout, null in the narrow one.
    QWidget *card() const;
    bool isWide() const { return _wide; }

    static constexpr int wideBreakpoint = 800;
    static constexpr int largeBreakpoint = 1200;
    static constexpr int wideMaxWidth = 700;
    static constexpr int largeMaxWidth = 900;
    static constexpr int wideInset = 24;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();

    QPointer<QWidget> _child;
    RoundedCard *_card;
    bool _wide = false;
};
