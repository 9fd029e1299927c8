#pragma once

#include "toolkit/export.h"

#include <QCoroTask>
#include <QListView>

#include <functional>

namespace tk {

class ListRowDelegate;
class PullRefresh;

// A list for many rows: a QListView over a model, painted by a ListRowDelegate, so that only
// the rows in view are ever laid out or painted. Rows share one height, scroll by pixel, show
// no selection, and lie on the page background. Optional room below the last row (for a
// floating button) and pull-to-refresh (a drag down from the top, or F5).
class TOOLKIT_EXPORT ListView : public QListView
{
    Q_OBJECT
public:
    explicit ListView(QWidget *parent = nullptr);

    // The delegate that paints the rows (owned by the view).
    ListRowDelegate *rowDelegate() const { return _delegate; }

    // Extra scroll room below the last row, in pixels.
    void setBottomPadding(int padding);
    int bottomPadding() const { return _bottomPadding; }

    using RefreshHandler = std::function<QCoro::Task<>()>;
    void setRefreshHandler(RefreshHandler handler);
    bool isRefreshing() const;
    // Runs the refresh handler as a pull would (no-op while one runs or without a handler).
    void refresh();

    // The current row is marked only while the keyboard moves through the list, not after a click.
    bool showsKeyboardFocus() const { return _keyboardFocus && hasFocus(); }

    // The role whose value tells a row apart (a path): when the model is reset (a folder listed
    // again), the row of the same key stays the current one, so that the keyboard stays on it.
    void setRowKeyRole(int role) { _keyRole = role; }
    void setModel(QAbstractItemModel *model) override;

    // The trailing button of a row, in the view's viewport coordinates (empty when it has none).
    QRect trailingButtonRect(const QModelIndex &index) const;

    // What a tap does (assistive technology's press): on the row, and on its trailing button
    // (nothing for a row without one). The row is scrolled into view and becomes the current one
    // first, so that the keyboard comes back to it.
    void activateRow(const QModelIndex &index);
    void activateTrailing(const QModelIndex &index);

Q_SIGNALS:
    // A row was tapped (outside its trailing button), or Enter/Space was pressed on it.
    void rowTriggered(const QModelIndex &index);
    // A row's trailing button was tapped, or the menu key (Shift+F10, right click) or the arrow
    // towards the button (Right) was used on a row whose trailing icon is a button. anchor: the
    // button in the viewport's coordinates.
    void trailingTriggered(const QModelIndex &index, const QRect &anchor);

protected:
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    ListRowDelegate *_delegate;
    PullRefresh *_pullRefresh;
    int _bottomPadding = 0;
    QPersistentModelIndex _pressed;
    bool _pressedTrailing = false;
    bool _keyboardFocus = false;
    int _keyRole = -1;
    QVariant _currentKey; // of the current row while the model resets
};

} // namespace tk
