#pragma once

#include "toolkit/export.h"

#include <QCoroTask>
#include <QPointer>
#include <QStackedLayout>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tk {

// A stack of routes shown one at a time. Each push gives a task that completes with the value
// the route is popped with; a route removed any other way (replaced, removed below a new one,
// navigator destroyed) completes with an invalid QVariant. Completion is delivered from the
// event loop, never inside the call that popped. The push itself happens at once, whether or
// not the task is awaited, so the task may simply be dropped.
// Removed routes are hidden and deleted with deleteLater().
// The keyboard follows the routes: a new route gives it to its page's first focus (setFirstFocus),
// else to its first control, as soon as that is shown and unless the user has moved it meanwhile;
// the route a pop comes back to gives it back to the control that had it when a route was pushed
// above (or the one that took its place, tk::setFocusKey).
class TOOLKIT_EXPORT Navigator : public QWidget
{
    Q_OBJECT
public:
    // Wraps the content of every route (applied at each push; a route pushed without content
    // gets an empty QWidget) and returns the widget to show, which may be content itself.
    using RouteWrapper = std::function<QWidget *(QWidget *content)>;
    // Chooses routes to remove: true removes the route whose content is given.
    using RoutePredicate = std::function<bool(QWidget *content)>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    void setRouteWrapper(RouteWrapper wrapper);

    // Takes ownership of page (nullptr gives an empty page).
    QCoro::Task<QVariant> push(QWidget *page);
    // Pushes a route whose widget is made already, page inside it, without the route wrapper: a
    // page built in its final place is styled once (with an application style sheet, a page moved
    // to another parent has all its styles worked out again). Takes ownership of routeWidget.
    QCoro::Task<QVariant> pushWrapped(QWidget *routeWidget, QWidget *page);
    // Pushes page and removes the route that was on top; that route completes with result.
    QCoro::Task<QVariant> pushReplacement(QWidget *page, QVariant result = {});
    // Pushes page, then removes the routes below it for which remove answers true, going down
    // from the top and stopping at the first route kept; no predicate removes every route.
    QCoro::Task<QVariant> pushAndRemoveUntil(QWidget *page, RoutePredicate remove = {});

    // Removes the top route with result; false (and nothing changes) when it is the last route.
    bool pop(QVariant result = {});
    // Pops the route that holds w when it is on top, else removes it; false when w is in no
    // route of this navigator or its route is the only one.
    bool popRouteOf(const QWidget *w, QVariant result = {});
    // Pops until the top route's content satisfies keep (or one route is left).
    void popUntil(const RoutePredicate &keep);

    bool canPop() const { return _routes.size() > 1; }
    int routeCount() const { return int(_routes.size()); }
    // Route contents from the bottom (index 0) to the top.
    QWidget *pageAt(int index) const;
    QWidget *currentPage() const;
    // Index of the route holding w (w or one of its ancestors is a route's widget), or -1.
    int routeIndexOf(const QWidget *w) const;

    // The navigator nearest to w among its ancestors (w included), or nullptr.
    static Navigator *of(const QWidget *w);
    // True while w is alive and, when it sits in a navigator, still inside one of its routes: a
    // route being removed is hidden and deleted later, so a live pointer alone is not enough.
    static bool isStillShown(const QWidget *w);
    // The control of page that takes the keyboard when page's route comes on screen (its main list,
    // its first field); it may be shown later than the route (once a listing is in).
    static void setFirstFocus(QWidget *page, QWidget *control);

Q_SIGNALS:
    // After every push, pop, replacement or removal.
    void routesChanged();

protected:
    // Tab and Shift+Tab go through the window's controls in the order they are shown, whenever
    // the parts of a route were made.
    bool focusNextPrevChild(bool next) override;

private:
    struct Route;
    QCoro::Task<QVariant> pushRoute(QWidget *page, std::function<void()> afterPush);
    QCoro::Task<QVariant> pushRouteWidget(QWidget *w, QWidget *page, std::function<void()> afterPush);
    void removeAt(int index, const QVariant &result);
    // Gives the keyboard to the top route: back to its remembered control, else its first focus.
    void placeFocus(bool comingBack);
    void noteFocusOfTop();

    QStackedLayout *_stack;
    RouteWrapper _wrapper;
    std::vector<std::shared_ptr<Route>> _routes;
    class FocusPlacer *_placer = nullptr;
};

} // namespace tk
