#pragma once

#include "toolkit/export.h"

#include <QCoroTask>
#include <QScrollArea>

#include <functional>

#include <QVBoxLayout>
class QAbstractScrollArea;

namespace tk {

class PullRefresh;

// A vertically scrolling page: a column (contentLayout) centred at most maxContentWidth wide
// with padding around it, transparent over the page background. Optional pull-to-refresh:
// dragging down past the top (mouse or touch) or pressing F5 runs the refresh handler while
// a progress ring shows at the top.
class TOOLKIT_EXPORT ScrollPage : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollPage(QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return _layout; }
    QWidget *content() const { return _content; }
    void setMaxContentWidth(int width);              // 0: unbounded (default)
    void setPadding(int left, int top, int right, int bottom);
    // Centres the column vertically when it is shorter than the viewport.
    void setCenterVertically(bool center);

    using RefreshHandler = std::function<QCoro::Task<>()>;
    void setRefreshHandler(RefreshHandler handler);
    bool isRefreshing() const;
    // Runs the refresh handler as a pull would (no-op while one runs or without a handler).
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();

    QWidget *_content;
    QVBoxLayout *_layout;
    PullRefresh *_pullRefresh;
    int _maxWidth = 0;
    bool _center = false;
};

// Lets the mouse drag-scroll a scroll area the way touch does (kinetic, with overshoot).
TOOLKIT_EXPORT void enableDragScrolling(QAbstractScrollArea *area);

} // namespace tk
