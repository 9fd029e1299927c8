/*
 * A stack of pages shown one at a time in a QStackedLayout. Each push returns a task that
 * completes with the value the page's route is removed with. Each Route holds the widget on the
 * stack (the page, or the page as wrapped by the route wrapper), the page itself, a shared
 * outcome, and the control that had the keyboard when a newer route covered it. The push variants
 * differ only in which routes they remove once the new route is on top. After each change of the
 * top route, a FocusPlacer keeps trying to give the keyboard to that route until it succeeds or
 * the user acts.
 */
#include "toolkit/navigator.h"

#include "completion.h"
#include "focus_order.h"
#include "toolkit/focus.h"
#include "toolkit/overlay.h"

#include <QApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tk {

using detail::awaitOutcome;
using detail::complete;
using detail::Outcome;

struct Navigator::Route
{
    QPointer<QWidget> widget;
    QPointer<QWidget> content;
    // The outcome is shared between the route and the awaiting task; removeAt completes it, and
    // routes left at destruction complete with an empty value.
    std::shared_ptr<Outcome> result = std::make_shared<Outcome>();
    // The control that had the keyboard when a route was pushed above this one.
    QPointer<QWidget> focus;
    // Used with findFocusKey to find a matching control when the remembered one can no longer take
    // focus.
    QStringList focusKeys;
};

namespace {

const QString firstFocusName = QStringLiteral("tkFirstFocus");

// The control a page names to take the keyboard first, kept on the page as a child of this name.
class FirstFocus : public QObject
{
public:
    // Parented to the page so that the mark goes away with it; the fixed object name is what
    // firstFocusMark searches for.
    explicit FirstFocus(QObject *page) : QObject(page) { setObjectName(firstFocusName); }
    QPointer<QWidget> control;
};

FirstFocus *firstFocusMark(const QWidget *page)
{
    QObject *mark = page ? page->findChild<QObject *>(firstFocusName, Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<FirstFocus *>(mark);
}

QWidget *firstFocusOf(const QWidget *page)
{
    const FirstFocus *mark = firstFocusMark(page);
    // The QPointer yields null once the marked control is destroyed.
    return mark ? mark->control.data() : nullptr;
}

} // namespace

// Tries to give the keyboard to the top route until that works: at once, and again whenever a
// widget inside the navigator comes on screen. A key or a click of the user's ends the tries.
class FocusPlacer : public QObject
{
public:
    explicit FocusPlacer(Navigator *navigator) : QObject(navigator), _navigator(navigator) {}
    ~FocusPlacer() override { stop(); }

    // attempt answers true once nothing is left to do.
    void start(std::function<bool()> attempt)
    {
        _attempt = std::move(attempt);
        if (!_watching) {
            // One application-wide filter sees keys, clicks and Show events of every object; it is
            // installed once, however often start is called.
            qApp->installEventFilter(this);
            _watching = true;
        }
        schedule();
    }

    void stop()
    {
        if (_watching)
            qApp->removeEventFilter(this);
        _watching = false;
        // Clearing the attempt makes an already queued timer do nothing.
        _attempt = {};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            stop();
            break;
        case QEvent::Show:
            // Only widgets inside this navigator coming on screen trigger a retry.
            if (watched->isWidgetType() && _navigator->isAncestorOf(static_cast<QWidget *>(watched)))
                schedule();
            break;
        default:
            break;
        }
        // Returns false so that no event is swallowed.
        return false;
    }

private:
    void schedule()
    {
        // Several Show events in one pass share a single queued attempt.
        if (_scheduled)
            return;
        _scheduled = true;
        // After the layouts of what came on screen have placed it.
        QTimer::singleShot(0, this, [this] {
            _scheduled = false;
            if (_attempt && _attempt())
                stop();
        });
    }

    Navigator *_navigator;
    std::function<bool()> _attempt;
    bool _watching = false;
    bool _scheduled = false;
};

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , _stack(new QStackedLayout(this))
{
    _stack->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    for (const auto &route : _routes)
        complete(route->result, QVariant());
}

void Navigator::setRouteWrapper(RouteWrapper wrapper)
{
    _wrapper = std::move(wrapper);
}

QCoro::Task<QVariant> Navigator::push(QWidget *page)
{
    return pushRoute(page, {});
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget *page, QVariant result)
{
    std::shared_ptr<Route> old = _routes.empty() ? nullptr : _routes.back();
    // Captures the route that was on top before the push; once the new page is on top, that route
    // is found by pointer and removed with result, which completes its task. With an empty stack,
    // old is null and nothing is removed.
    return pushRoute(page, [this, old, result] {
        for (int i = 0; i < int(_routes.size()); ++i) {
            if (_routes[i] == old) {
                removeAt(i, result);
                break;
            }
        }
    });
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(QWidget *page, RoutePredicate remove)
{
    return pushRoute(page, [this, remove] {
        // Walks down from just below the new route, so removing at i does not shift the indexes
        // still to visit. It stops at the first page the predicate keeps, and a null predicate
        // removes every lower route. For example, with routes A, B and C, a new D, and a predicate
        // that keeps A, C and B are removed.
        for (int i = int(_routes.size()) - 2; i >= 0; --i) {
            if (remove && !remove(_routes[i]->content))
                break;
            removeAt(i, QVariant());
        }
    });
}

QCoro::Task<QVariant> Navigator::pushWrapped(QWidget *routeWidget, QWidget *page)
{
    if (!routeWidget)
        return push(page);
    // With no separate page, the route widget serves as its own content.
    return pushRouteWidget(routeWidget, page ? page : routeWidget, {});
}

QCoro::Task<QVariant> Navigator::pushRoute(QWidget *page, std::function<void()> afterPush)
{
    // A null page is replaced by an empty QWidget so the route always has content.
    if (!page)
        page = new QWidget;
    QWidget *w = _wrapper ? _wrapper(page) : page;
    // A wrapper that returns null leaves the page unwrapped.
    if (!w)
        w = page;
    return pushRouteWidget(w, page, std::move(afterPush));
}

QCoro::Task<QVariant> Navigator::pushRouteWidget(QWidget *w, QWidget *page, std::function<void()> afterPush)
{
    // Must run before the new route becomes the top, so the focus is saved on the route being
    // covered.
    noteFocusOfTop();
    auto route = std::make_shared<Route>();
    route->widget = w;
    route->content = page;
    _routes.push_back(route);
    _stack->addWidget(w);
    _stack->setCurrentWidget(w);
    // Runs once the new widget is current, so removeAt sees the new route as the top and keeps
    // showing it.
    if (afterPush)
        afterPush();
    Q_EMIT routesChanged();
    placeFocus(false);
    return awaitOutcome(route->result);
}

void Navigator::noteFocusOfTop()
{
    if (_routes.empty() || !_routes.back()->widget)
        return;
    QWidget *focus = QApplication::focusWidget();
    const std::shared_ptr<Route> &top = _routes.back();
    // Only a focus inside the top route is recorded; otherwise the route keeps its earlier record.
    if (focus && top->widget->isAncestorOf(focus)) {
        top->focus = focus;
        top->focusKeys = focusKeysOf(focus);
    }
}

void Navigator::placeFocus(bool comingBack)
{
    if (_routes.empty())
        return;
    if (!_placer)
        _placer = new FocusPlacer(this);
    // A weak pointer keeps a queued attempt from holding a removed route alive; once the route is
    // gone or no longer on top, the attempt reports that it is done.
    const std::weak_ptr<Route> weak = _routes.back();
    _placer->start([this, weak, comingBack]() -> bool {
        const std::shared_ptr<Route> route = weak.lock();
        if (!route || _routes.empty() || _routes.back() != route || !route->widget)
            return true;
        // A dialog or a sheet open over the screen holds the keyboard, and gives it back itself.
        if (ModalOverlay::topmostOf(this))
            return true;
        QWidget *target = nullptr;
        if (comingBack) {
            // After a pop, the control saved when this route was covered comes first, then one
            // found by its keys.
            target = detail::canTakeFocus(route->focus) ? route->focus.data()
                                                        : findFocusKey(route->widget, route->focusKeys);
        }
        QWidget *first = firstFocusOf(route->content);
        if (!target && first && !detail::canTakeFocus(first)) {
            // Not shown yet (a list that waits for its listing): the first control holds the
            // keyboard meanwhile, so that it is somewhere.
            const QWidget *focus = QApplication::focusWidget();
            if (!detail::canTakeFocus(focus) || !route->widget->isAncestorOf(focus)) {
                // The first control in visual order holds the keyboard meanwhile; returning false
                // keeps the placer retrying on later Show events.
                if (QWidget *meanwhile = detail::visualFocusOrder(route->widget).value(0))
                    meanwhile->setFocus(Qt::OtherFocusReason);
            }
            return false;
        }
        if (!target)
            target = first ? first : detail::visualFocusOrder(route->widget).value(0);
        // No focusable control yet; returning false keeps the tries going.
        if (!target)
            return false;
        target->setFocus(Qt::OtherFocusReason);
        return true;
    });
}

void Navigator::setFirstFocus(QWidget *page, QWidget *control)
{
    if (!page)
        return;
    FirstFocus *mark = firstFocusMark(page);
    if (!mark)
        mark = new FirstFocus(page);
    mark->control = control;
}

void Navigator::removeAt(int index, const QVariant &result)
{
    // Copied before erasing, so the route lives until its outcome is completed.
    std::shared_ptr<Route> route = _routes[index];
    _routes.erase(_routes.begin() + index);
    if (route->widget) {
        _stack->removeWidget(route->widget);
        route->widget->hide();
        // The widget is hidden at once and deleted later; the route's QPointers, and a FirstFocus
        // control inside it, turn null when it is deleted.
        route->widget->deleteLater();
    }
    if (!_routes.empty() && _routes.back()->widget)
        _stack->setCurrentWidget(_routes.back()->widget);
    // Completed last, after the stack already shows the new top.
    complete(route->result, result);
}

bool Navigator::pop(QVariant result)
{
    if (!canPop())
        return false;
    removeAt(int(_routes.size()) - 1, result);
    Q_EMIT routesChanged();
    placeFocus(true);
    return true;
}

bool Navigator::popRouteOf(const QWidget *w, QVariant result)
{
    const int index = routeIndexOf(w);
    if (index < 0 || !canPop())
        return false;
    const bool top = index == int(_routes.size()) - 1;
    removeAt(index, result);
    Q_EMIT routesChanged();
    // Removing a route below the top leaves the keyboard where it is.
    if (top)
        placeFocus(true);
    return true;
}

void Navigator::popUntil(const RoutePredicate &keep)
{
    bool changed = false;
    // Pops from the top until keep accepts the current page or canPop refuses; with a null keep,
    // it pops as far as canPop allows.
    while (canPop() && !(keep && keep(currentPage()))) {
        removeAt(int(_routes.size()) - 1, QVariant());
        changed = true;
    }
    if (changed) {
        Q_EMIT routesChanged();
        placeFocus(true);
    }
}

QWidget *Navigator::pageAt(int index) const
{
    if (index < 0 || index >= int(_routes.size()))
        return nullptr;
    return _routes[index]->content;
}

QWidget *Navigator::currentPage() const
{
    return _routes.empty() ? nullptr : _routes.back()->content.data();
}

int Navigator::routeIndexOf(const QWidget *w) const
{
    // Walks up from w through its parents, stopping at the navigator, and returns the index of the
    // first ancestor that is a route's widget, or -1 when w is in no route.
    for (const QWidget *a = w; a && a != this; a = a->parentWidget()) {
        for (int i = 0; i < int(_routes.size()); ++i)
            if (_routes[i]->widget == a)
                return i;
    }
    return -1;
}

Navigator *Navigator::of(const QWidget *w)
{
    for (const QWidget *a = w; a; a = a->parentWidget())
        if (auto *n = qobject_cast<Navigator *>(const_cast<QWidget *>(a)))
            return n;
    return nullptr;
}

bool Navigator::focusNextPrevChild(bool next)
{
    // Also asked when the focused control is hidden (its route left): the focus then moves on
    // without coming as by Tab, so a pointer user sees no focus ring.
    const QWidget *focus = QApplication::focusWidget();
    const std::optional<Qt::FocusReason> reason =
        focus && !focus->isVisible() ? std::optional<Qt::FocusReason>(Qt::OtherFocusReason) : std::nullopt;
    // If moving in visual order fails, Qt's own focus chain is used.
    return detail::moveFocusVisually(window(), next, reason) || QWidget::focusNextPrevChild(next);
}

bool Navigator::isStillShown(const QWidget *w)
{
    if (!w)
        return false;
    const Navigator *navigator = of(w);
    // A widget outside any navigator counts as shown; inside one, it must still belong to a route.
    return !navigator || navigator->routeIndexOf(w) >= 0;
}

} // namespace tk
