#include "toolkit/list_view.h"

#include "toolkit/list_row_delegate.h"
#include "toolkit/progress.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace tk {

namespace {
constexpr int kPullThreshold = 64;
constexpr int kRingDiameter = 36;
} // namespace

ListView::ListView(QWidget *parent) : QListView(parent), _delegate(new ListRowDelegate(this))
{
    setObjectName(u"tkListView"_s);
    setItemDelegate(_delegate);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_Hover);
    // The rows lie on the page's own background.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    setPalette(clear);
    setStyleSheet(u"QListView { background: transparent; border: none; }"_s);
}

void ListView::setBottomPadding(int padding)
{
    _bottomPadding = qMax(0, padding);
    updateGeometries();
}

void ListView::updateGeometries()
{
    // The padding goes into the content's own size, so that the scroll range is set once per
    // layout and the scroll bar does not flicker on and off.
    if (_bottomPadding > 0 && model()) {
        const int rows = model()->rowCount(rootIndex());
        const int content = rows > 0 ? rows * sizeHintForRow(0) : 0;
        const QSize size = contentsSize();
        if (content > 0 && size.height() != content + _bottomPadding)
            resizeContents(size.width(), content + _bottomPadding);
    }
    QListView::updateGeometries();
}

void ListView::setRefreshHandler(RefreshHandler handler)
{
    _refresh = std::move(handler);
}

void ListView::refresh()
{
    if (!_refresh || _refreshing)
        return;
    _refreshing = true;
    if (!_ring) {
        _ring = new CircularProgress(viewport());
        _ring->setObjectName(u"tkRefreshIndicator"_s);
        _ring->setDiameter(kRingDiameter);
        _ring->setStrokeWidth(3);
    }
    _ring->move((viewport()->width() - kRingDiameter) / 2, 12);
    _ring->show();
    _ring->raise();
    runRefresh(this, _refresh);
}

QCoro::Task<> ListView::runRefresh(QPointer<ListView> self, RefreshHandler handler)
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

QRect ListView::trailingButtonRect(const QModelIndex &index) const
{
    if (!index.isValid() || !_delegate->trailingIsButton(index))
        return {};
    return _delegate->trailingRect(visualRect(index), index);
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    _keyboardFocus = false;
    _pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(pos)) : QPersistentModelIndex();
    _pressedTrailing = _pressed.isValid() && trailingButtonRect(_pressed).contains(pos);
    _pullStartY = _refresh && event->button() == Qt::LeftButton && verticalScrollBar()->value() == 0 ? pos.y() : -1;
    _pull = 0;
    QListView::mousePressEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (_pullStartY >= 0)
        _pull = pos.y() - _pullStartY;
    // The trailing button's hover circle follows the pointer within a row.
    const QModelIndex hovered = indexAt(pos);
    if (hovered.isValid())
        viewport()->update(visualRect(hovered));
    QListView::mouseMoveEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex released = indexAt(pos);
    const QPersistentModelIndex pressed = _pressed;
    const bool pulled = _pullStartY >= 0 && _pull > kPullThreshold;
    _pressed = QPersistentModelIndex();
    _pullStartY = -1;
    _pull = 0;
    QListView::mouseReleaseEvent(event);
    if (pulled) {
        refresh();
        return;
    }
    if (event->button() != Qt::LeftButton || !pressed.isValid() || pressed != released)
        return;
    if (_pressedTrailing) {
        const QRect anchor = trailingButtonRect(released);
        if (anchor.contains(pos))
            Q_EMIT trailingTriggered(released, anchor);
        return;
    }
    Q_EMIT rowTriggered(released);
}

void ListView::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    _keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QListView::focusInEvent(event);
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    if (!_keyboardFocus) {
        _keyboardFocus = true;
        viewport()->update();
    }
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_F5:
        if (_refresh) {
            refresh();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current.isValid()) {
            Q_EMIT rowTriggered(current);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        if (event->key() == Qt::Key_F10 && !(event->modifiers() & Qt::ShiftModifier))
            break;
        if (current.isValid() && _delegate->trailingIsButton(current)) {
            Q_EMIT trailingTriggered(current, trailingButtonRect(current));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void ListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (index.isValid() && _delegate->trailingIsButton(index)) {
        Q_EMIT trailingTriggered(index, trailingButtonRect(index));
        event->accept();
        return;
    }
    QListView::contextMenuEvent(event);
}

void ListView::leaveEvent(QEvent *event)
{
    viewport()->update();
    QListView::leaveEvent(event);
}

} // namespace tk
