#include "toolkit/navigator.h"

#include "completion.h"
#include "focus_order.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace tk {

using detail::awaitOutcome;
using detail::complete;
using detail::Outcome;

struct Navigator::Route
{
    QPointer<QWidget> widget;
    QPointer<QWidget> content;
    std::shared_ptr<Outcome> result = std::make_shared<Outcome>();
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
    return pushRouteWidget(routeWidget, page ? page : routeWidget, {});
}

QCoro::Task<QVariant> Navigator::pushRoute(QWidget *page, std::function<void()> afterPush)
{
    if (!page)
        page = new QWidget;
    QWidget *w = _wrapper ? _wrapper(page) : page;
    if (!w)
        w = page;
    return pushRouteWidget(w, page, std::move(afterPush));
}

QCoro::Task<QVariant> Navigator::pushRouteWidget(QWidget *w, QWidget *page, std::function<void()> afterPush)
{
    auto route = std::make_shared<Route>();
    route->widget = w;
    route->content = page;
    _routes.push_back(route);
    _stack->addWidget(w);
    _stack->setCurrentWidget(w);
    if (afterPush)
        afterPush();
    Q_EMIT routesChanged();
    return awaitOutcome(route->result);
}

void Navigator::removeAt(int index, const QVariant &result)
{
    std::shared_ptr<Route> route = _routes[index];
    _routes.erase(_routes.begin() + index);
    if (route->widget) {
        _stack->removeWidget(route->widget);
        route->widget->hide();
        route->widget->deleteLater();
    }
    if (!_routes.empty() && _routes.back()->widget)
        _stack->setCurrentWidget(_routes.back()->widget);
    complete(route->result, result);
}

bool Navigator::pop(QVariant result)
{
    if (!canPop())
        return false;
    removeAt(int(_routes.size()) - 1, result);
    Q_EMIT routesChanged();
    return true;
}

bool Navigator::popRouteOf(const QWidget *w, QVariant result)
{
    const int index = routeIndexOf(w);
    if (index < 0 || !canPop())
        return false;
    removeAt(index, result);
    Q_EMIT routesChanged();
    return true;
}

void Navigator::popUntil(const RoutePredicate &keep)
{
    bool changed = false;
    while (canPop() && !(keep && keep(currentPage()))) {
        removeAt(int(_routes.size()) - 1, QVariant());
        changed = true;
    }
    if (changed)
        Q_EMIT routesChanged();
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
    return detail::moveFocusVisually(window(), next, reason) || QWidget::focusNextPrevChild(next);
}

bool Navigator::isStillShown(const QWidget *w)
{
    if (!w)
        return false;
    const Navigator *navigator = of(w);
    return !navigator || navigator->routeIndexOf(w) >= 0;
}

} // namespace tk
