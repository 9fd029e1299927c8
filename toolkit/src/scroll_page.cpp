#include "toolkit/scroll_page.h"

#include "toolkit/progress.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tk {

namespace {
constexpr int kPullThreshold = 64;
}

ScrollPage::ScrollPage(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(u"tkScrollPage"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QString());
    _content = new QWidget;
    _content->setObjectName(u"tkScrollContent"_s);
    _content->setAutoFillBackground(false);
    _layout = new QVBoxLayout(_content);
    _layout->setContentsMargins(16, 16, 16, 16);
    _layout->setSpacing(16);
    _layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setWidget(_content);
    _content->installEventFilter(this);
    viewport()->installEventFilter(this);
}

void ScrollPage::setMaxContentWidth(int width)
{
    _maxWidth = width;
    relayout();
}

void ScrollPage::setPadding(int left, int top, int right, int bottom)
{
    _layout->setContentsMargins(left, top, right, bottom);
    relayout();
}

void ScrollPage::setCenterVertically(bool center)
{
    _center = center;
    relayout();
}

void ScrollPage::setRefreshHandler(RefreshHandler handler)
{
    _refresh = std::move(handler);
}

void ScrollPage::refresh()
{
    if (!_refresh || _refreshing)
        return;
    _refreshing = true;
    if (!_ring) {
        _ring = new CircularProgress(viewport());
        _ring->setObjectName(u"tkRefreshIndicator"_s);
        _ring->setDiameter(36);
        _ring->setStrokeWidth(3);
    }
    _ring->move((viewport()->width() - 36) / 2, 12);
    _ring->show();
    _ring->raise();
    runRefresh(this, _refresh);
}

QCoro::Task<> ScrollPage::runRefresh(QPointer<ScrollPage> self, RefreshHandler handler)
{
    try {
        co_await handler();
    } catch (...) {
        // The handler reports its own failures; the indicator must still go away.
    }
    if (!self)
        co_return;
    self->_refreshing = false;
    if (self->_ring)
        self->_ring->hide();
}

void ScrollPage::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void ScrollPage::relayout()
{
    const int vw = viewport()->width();
    const int w = _maxWidth > 0 ? qMin(vw, _maxWidth) : vw;
    _layout->activate();
    const int hfw = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
    const int h = qMax(hfw, _content->minimumSizeHint().height());
    _content->setFixedWidth(w);
    _content->setFixedHeight(_center ? qMax(h, viewport()->height()) : h);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (_center)
        _layout->setAlignment(Qt::AlignVCenter);
}

bool ScrollPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _content && event->type() == QEvent::LayoutRequest) {
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
    } else if (watched == viewport() && _refresh) {
        // Pull to refresh with the mouse: a drag down that starts at the top of the page.
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            _pullStartY = verticalScrollBar()->value() == 0 && me->button() == Qt::LeftButton
                              ? qRound(me->position().y()) : -1;
            _pull = 0;
        } else if (event->type() == QEvent::MouseMove && _pullStartY >= 0) {
            _pull = qRound(static_cast<QMouseEvent *>(event)->position().y()) - _pullStartY;
        } else if (event->type() == QEvent::MouseButtonRelease && _pullStartY >= 0) {
            if (_pull > kPullThreshold)
                refresh();
            _pullStartY = -1;
            _pull = 0;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void ScrollPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && _refresh) {
        refresh();
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void enableDragScrolling(QAbstractScrollArea *area)
{
    if (!area)
        return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(area->viewport())->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootWhenScrollable);
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.004);
    QScroller::scroller(area->viewport())->setScrollerProperties(props);
}

} // namespace tk
