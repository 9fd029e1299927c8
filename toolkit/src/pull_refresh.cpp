/*
 * Turns a mouse drag on a scroll area into an asynchronous refresh, showing a progress ring at the
 * top of the viewport while the handler runs. The owning widget feeds press, move and release.
 * release reports whether the pull passed the threshold, and the caller then calls run.
 */
#include "pull_refresh.h"

#include "toolkit/progress.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace tk {

namespace {
// The drag must go more than 64 px downward.
constexpr int kPullThreshold = 64;
constexpr int kRingDiameter = 36;
} // namespace

PullRefresh::PullRefresh(QAbstractScrollArea *area) : QObject(area), _area(area) {}

void PullRefresh::run()
{
    if (!_handler || _refreshing)
        return;
    _refreshing = true;
    // The ring is created on the first run as a child of the viewport and is reused afterwards.
    if (!_ring) {
        _ring = new CircularProgress(_area->viewport());
        _ring->setObjectName(u"tkRefreshIndicator"_s);
        _ring->setDiameter(kRingDiameter);
        _ring->setStrokeWidth(3);
    }
    // Recentred on every run, since the viewport may have resized; it sits 12 px from the top.
    _ring->move((_area->viewport()->width() - kRingDiameter) / 2, 12);
    _ring->show();
    _ring->raise();
    // The task is not awaited. It gets a QPointer so it can tell, after the await, whether this
    // object was deleted.
    runHandler(this, _handler);
}

QCoro::Task<> PullRefresh::runHandler(QPointer<PullRefresh> self, Handler handler)
{
    try {
        co_await handler();
    } catch (...) {
        // The handler reports its own failures; the indicator must still go away.
    }
    // This object may have been destroyed while the handler was awaited.
    if (!self)
        co_return;
    self->_refreshing = false;
    if (self->_ring)
        self->_ring->hide();
}

void PullRefresh::press(const QMouseEvent *event)
{
    // -1 marks "no pull". That happens with no handler, a button other than left, or content not
    // scrolled to the top.
    _startY = _handler && event->button() == Qt::LeftButton && _area->verticalScrollBar()->value() == 0
                  ? qRound(event->position().y()) : -1;
    _pull = 0;
}

void PullRefresh::move(const QMouseEvent *event)
{
    if (_startY >= 0)
        _pull = qRound(event->position().y()) - _startY;
}

bool PullRefresh::release()
{
    // An upward drag gives a negative pull and never counts.
    const bool pulled = _startY >= 0 && _pull > kPullThreshold;
    _startY = -1;
    _pull = 0;
    return pulled;
}

} // namespace tk
