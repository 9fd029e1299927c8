#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QMouseEvent;

namespace tk {

class CircularProgress;

// Pull-to-refresh of a scroll area: a mouse drag down that starts at the top of the content (or
// F5, as the area decides) runs the handler while a progress ring shows at the top of the viewport.
class PullRefresh : public QObject
{
public:
    using Handler = std::function<QCoro::Task<>()>;

    explicit PullRefresh(QAbstractScrollArea *area);

    void setHandler(Handler handler) { _handler = std::move(handler); }
    bool hasHandler() const { return bool(_handler); }
    bool isRefreshing() const { return _refreshing; }
    // Runs the handler (no-op while one runs or without a handler).
    void run();

    // The pull as the mouse makes it: pressed at the top, moved, released.
    void press(const QMouseEvent *event);
    void move(const QMouseEvent *event);
    // Ends the pull; true when it went far enough to refresh.
    bool release();

private:
    static QCoro::Task<> runHandler(QPointer<PullRefresh> self, Handler handler);

    QAbstractScrollArea *_area;
    Handler _handler;
    bool _refreshing = false;
    CircularProgress *_ring = nullptr;
    int _startY = -1;
    int _pull = 0;
};

} // namespace tk
