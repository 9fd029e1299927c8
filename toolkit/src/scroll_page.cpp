/*
 * Scrolls a column of content vertically. The content width is capped at a maximum and centred,
 * and the content can optionally be centred vertically. relayout fixes the content's size itself
 * rather than relying on widgetResizable. It runs on resize, on each setting change and, queued,
 * after the content's layout requests a new pass. Mouse events on the viewport and the F5 key
 * drive a PullRefresh helper. enableDragScrolling turns on kinetic drag scrolling for any scroll
 * area.
 */
#include "toolkit/scroll_page.h"

#include "pull_refresh.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tk {

ScrollPage::ScrollPage(QWidget *parent)
    : QScrollArea(parent), _pullRefresh(new PullRefresh(this))
{
    setObjectName(u"tkScrollPage"_s);
    setFrameShape(QFrame::NoFrame);
    // Not resizable: relayout sets the content's fixed width and height itself.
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
    // Makes the layout enforce its minimum and maximum sizes on the content widget.
    _layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setWidget(_content);
    // The content filter catches LayoutRequest; the viewport filter catches mouse events for the
    // pull.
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
    _pullRefresh->setHandler(std::move(handler));
}

bool ScrollPage::isRefreshing() const
{
    return _pullRefresh->isRefreshing();
}

void ScrollPage::refresh()
{
    _pullRefresh->run();
}

void ScrollPage::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void ScrollPage::relayout()
{
    const int vw = viewport()->width();
    // For example, a 1000 px viewport with a maximum of 600 gives 600, centred by AlignHCenter. A
    // maximum of 0 or less means no cap.
    const int w = _maxWidth > 0 ? qMin(vw, _maxWidth) : vw;
    // Activated first so the size queries below reflect pending layout changes.
    _layout->activate();
    // Height-for-width lets wrapping content report its height at the capped width; other content
    // falls back to its size hint.
    const int hfw = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
    const int h = qMax(hfw, _content->minimumSizeHint().height());
    _content->setFixedWidth(w);
    // When centring, the content is made at least as tall as the viewport so AlignVCenter has
    // room. For example, 300 px of content in an 800 px viewport becomes 800 px tall.
    _content->setFixedHeight(_center ? qMax(h, viewport()->height()) : h);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (_center)
        _layout->setAlignment(Qt::AlignVCenter);
}

bool ScrollPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _content && event->type() == QEvent::LayoutRequest) {
        // Deferred to the event loop, so relayout runs after the current layout request is handled
        // rather than inside it.
        QMetaObject::invokeMethod(this, [this] { relayout(); }, Qt::QueuedConnection);
    } else if (watched == viewport() && _pullRefresh->hasHandler()) {
        // Pull to refresh with the mouse: a drag down that starts at the top of the page.
        if (event->type() == QEvent::MouseButtonPress)
            _pullRefresh->press(static_cast<QMouseEvent *>(event));
        else if (event->type() == QEvent::MouseMove)
            _pullRefresh->move(static_cast<QMouseEvent *>(event));
        else if (event->type() == QEvent::MouseButtonRelease && _pullRefresh->release())
            refresh();
    }
    // Events are only observed, never consumed, so normal scrolling still sees them.
    return QScrollArea::eventFilter(watched, event);
}

void ScrollPage::keyPressEvent(QKeyEvent *event)
{
    // F5 refreshes only when a handler is set; otherwise the key goes to normal scroll-area
    // handling.
    if (event->key() == Qt::Key_F5 && _pullRefresh->hasHandler()) {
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
    // A left-button drag on the viewport becomes a kinetic scroll gesture.
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(area->viewport())->scrollerProperties();
    // Overshoot is vertical only, and only when the content can scroll.
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootWhenScrollable);
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    // QScroller measures this distance in metres, so a drag of about 4 mm starts the scroll.
    props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.004);
    QScroller::scroller(area->viewport())->setScrollerProperties(props);
}

} // namespace tk
