/*
 * A list view that draws rows through a ListRowDelegate on a transparent background. It turns
 * clicks and keys into two signals: rowTriggered for a row, and trailingTriggered, which carries
 * the button's rectangle, for a row's trailing button. A press records the row and whether the
 * trailing button was hit. The release fires a signal only if it lands on the same row, unless a
 * pull gesture tracked by PullRefresh ends in a refresh. With a key role set, the current row is
 * found again by its key after a model reset, and a bottom padding is added to the content height
 * in updateGeometries.
 */
#include "toolkit/list_view.h"

#include "pull_refresh.h"
#include "style_util.h"
#include "toolkit/accessibility.h"
#include "toolkit/list_row_delegate.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace tk {

ListView::ListView(QWidget *parent)
    : QListView(parent), _delegate(new ListRowDelegate(this)), _pullRefresh(new PullRefresh(this))
{
    setObjectName(u"tkListView"_s);
    setItemDelegate(_delegate);
    // Every row takes the first row's height; updateGeometries relies on this when it multiplies
    // the row count by sizeHintForRow(0).
    setUniformItemSizes(true);
    // Qt lays out every row of a list when its rows change, even rows of one height: a folder of
    // 100,000 entries held the UI thread for several frames. In batches, between which events
    // (and paints) run; the scroll range covers every row at once (updateGeometries).
    setLayoutMode(QListView::Batched);
    setBatchSize(4096);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no selection the view keeps only a current index, which activateRow, the keys and the
    // reset handling move.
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
    installAccessibility();
}

void ListView::setModel(QAbstractItemModel *model)
{
    // Every connection from the previous model to this view is dropped, so the reset handlers
    // below never run for a model that is no longer shown.
    if (QAbstractItemModel *old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Before a reset, saves the current row's value in _keyRole; a negative role or no current
        // row saves nothing.
        _currentKey = _keyRole >= 0 && currentIndex().isValid() ? currentIndex().data(_keyRole) : QVariant();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // std::exchange also clears the saved key, so a later reset without a fresh save finds
        // nothing to restore.
        const QVariant key = std::exchange(_currentKey, QVariant());
        if (!key.isValid() || !this->model())
            return;
        // Searches from the first row under the root for one row whose key role equals the saved
        // value exactly; with no match, the current index stays as the reset left it.
        const QModelIndexList found = this->model()->match(this->model()->index(0, 0, rootIndex()), _keyRole, key, 1,
                                                           Qt::MatchExactly);
        if (!found.isEmpty())
            selectionModel()->setCurrentIndex(found.first(), QItemSelectionModel::NoUpdate);
    });
}

void ListView::setBottomPadding(int padding)
{
    // Negative padding is clamped to 0, which turns the extra space off.
    _bottomPadding = qMax(0, padding);
    updateGeometries();
}

void ListView::updateGeometries()
{
    // The padding goes into the content's own size, so that the scroll range is set once per
    // layout and the scroll bar does not flicker on and off.
    if (_bottomPadding > 0 && model()) {
        const int rows = model()->rowCount(rootIndex());
        // For example, 1000 rows of 48 pixels with a padding of 80 give a content height of
        // 48,000, resized to 48,080.
        const int content = rows > 0 ? rows * sizeHintForRow(0) : 0;
        const QSize size = contentsSize();
        // An empty list gets no padding, and the size is set only when it differs, so repeated
        // layouts do not resize again.
        if (content > 0 && size.height() != content + _bottomPadding)
            resizeContents(size.width(), content + _bottomPadding);
    }
    QListView::updateGeometries();
}

void ListView::setRefreshHandler(RefreshHandler handler)
{
    _pullRefresh->setHandler(std::move(handler));
}

bool ListView::isRefreshing() const
{
    return _pullRefresh->isRefreshing();
}

void ListView::refresh()
{
    _pullRefresh->run();
}

QRect ListView::trailingButtonRect(const QModelIndex &index) const
{
    // An empty rectangle means the row has no trailing button, so contains() on it is always
    // false.
    if (!index.isValid() || !_delegate->trailingIsButton(index))
        return {};
    return _delegate->trailingRect(visualRect(index), index);
}

void ListView::activateRow(const QModelIndex &index)
{
    // Invalid indexes and indexes from another model are ignored.
    if (!index.isValid() || index.model() != model())
        return;
    setCurrentIndex(index);
    scrollTo(index);
    Q_EMIT rowTriggered(index);
}

void ListView::activateTrailing(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != model() || !_delegate->trailingIsButton(index))
        return;
    setCurrentIndex(index);
    scrollTo(index);
    Q_EMIT trailingTriggered(index, trailingButtonRect(index));
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // A press clears the keyboard-focus flag that focusInEvent and keyPressEvent set.
    _keyboardFocus = false;
    // A persistent index stays on the same row if rows move before the release; a press with a
    // button other than the left stores none, so its release fires nothing.
    _pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(pos)) : QPersistentModelIndex();
    _pressedTrailing = _pressed.isValid() && trailingButtonRect(_pressed).contains(pos);
    _pullRefresh->press(event);
    QListView::mousePressEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    _pullRefresh->move(event);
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
    // The pressed row is copied before _pressed is cleared, and the pull state is read before the
    // base class handles the release.
    const QPersistentModelIndex pressed = _pressed;
    const bool pulled = _pullRefresh->release();
    _pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    // A completed pull refreshes the list and suppresses the row's click.
    if (pulled) {
        refresh();
        return;
    }
    // The click needs the left button with press and release on the same row; dragging off the row
    // cancels it.
    if (event->button() != Qt::LeftButton || !pressed.isValid() || pressed != released)
        return;
    if (_pressedTrailing) {
        const QRect anchor = trailingButtonRect(released);
        // A press on the trailing button fires only if the release is still inside it; releasing
        // elsewhere on the row fires neither signal.
        if (anchor.contains(pos))
            Q_EMIT trailingTriggered(released, anchor);
        return;
    }
    Q_EMIT rowTriggered(released);
}

void ListView::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Also when the keyboard comes back to the list after a layer it opened by key has closed.
    _keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason
                     || (detail::keyboardInUse() && reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason);
    QListView::focusInEvent(event);
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    // The first key after a mouse press switches back to keyboard mode and repaints every row.
    if (!_keyboardFocus) {
        _keyboardFocus = true;
        viewport()->update();
    }
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_F5:
        // F5 refreshes only when a handler is set; otherwise it goes on to QListView.
        if (_pullRefresh->hasHandler()) {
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
    case Qt::Key_Right:
    case Qt::Key_Left:
        // Shift+F10, the Menu key, or the arrow towards the row's trailing button.
        if (event->key() == Qt::Key_F10 && !(event->modifiers() & Qt::ShiftModifier))
            break;
        // The arrow pointing towards the row's start (Left in left-to-right, Right in
        // right-to-left) goes on to QListView, so only the other arrow opens the trailing button.
        if (event->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left))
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
    // A menu opened by mouse targets the row under the pointer, and one opened by keyboard targets
    // the current row.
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
    // Repaints the whole viewport so that no row keeps its hover drawing after the pointer leaves.
    viewport()->update();
    QListView::leaveEvent(event);
}

} // namespace tk
