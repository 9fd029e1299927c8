/*
 * Checks tk::Navigator, a stack of routes each showing one page widget. Pushing returns a task
 * that completes with the value its route is popped with, or with an invalid QVariant when the
 * route goes another way, for example removed by pushAndRemoveUntil or by the navigator's
 * destruction. Results arrive from the event loop, so tests record them with track into a shared
 * Outcome and poll with QTRY, or block with QCoro::waitFor. Popped pages are deleted later;
 * flushDeletes forces this so that QPointer checks see them gone.
 */
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// objectName is how the tests tell routes apart once the navigator holds the page.
QWidget *page(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    return w;
}

void flushDeletes()
{
    // Runs pending deleteLater calls now, so QPointers to popped pages read null straight after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Records the outcome of a route's task without awaiting it inline.
struct Outcome
{
    bool done = false;
    QVariant value;
};

// The caller keeps its own copy of out, so it can read the result after the task completes.
void track(QCoro::Task<QVariant> &&task, QObject *context, std::shared_ptr<Outcome> out)
{
    QCoro::connect(std::move(task), context, [out](const QVariant &v) {
        out->done = true;
        out->value = v;
    });
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pushThenPopGivesResult();
    void resultArrivesFromTheEventLoop();
    void lastRouteCannotBePopped();
    void pushReplacementRemovesTheTopRoute();
    void pushAndRemoveUntilLeavesOneRoute();
    void pushAndRemoveUntilStopsAtFirstKeptRoute();
    void wrapperAppliedToEveryRoute();
    void ofFindsNearestNavigator();
    void wrappedRouteKeepsItsPage();
    void aPoppedRouteIsNoLongerShown();
    void popRouteOfRemovesARouteBelow();
    void destroyedNavigatorCompletesOpenRoutes();
};

void TestNavigator::pushThenPopGivesResult()
{
    tk::Navigator nav;
    nav.push(page(u"home"_s));
    QPointer<QWidget> second = page(u"second"_s);
    QCoro::Task<QVariant> task = nav.push(second);
    QCOMPARE(nav.routeCount(), 2);
    QCOMPARE(nav.currentPage(), second.data());
    QVERIFY(nav.canPop());

    // The pop is queued with a zero-delay timer so that it runs inside waitFor's event loop, after
    // the task is being awaited, and the task receives 42.
    QTimer::singleShot(0, &nav, [&nav] { nav.pop(42); });
    const QVariant result = QCoro::waitFor(task);
    QCOMPARE(result, QVariant(42));
    QCOMPARE(nav.routeCount(), 1);
    QCOMPARE(nav.currentPage()->objectName(), u"home"_s);
    flushDeletes();
    QVERIFY(second.isNull());
}

void TestNavigator::resultArrivesFromTheEventLoop()
{
    tk::Navigator nav;
    nav.push(page(u"home"_s));
    auto out = std::make_shared<Outcome>();
    track(nav.push(page(u"second"_s)), this, out);
    QVERIFY(nav.pop(u"done"_s));
    QVERIFY(!out->done);  // not inside pop()
    QTRY_VERIFY(out->done);
    QCOMPARE(out->value, QVariant(u"done"_s));
}

void TestNavigator::lastRouteCannotBePopped()
{
    tk::Navigator nav;
    // pop() returns false on an empty stack and on a single route, and the count is unchanged.
    QVERIFY(!nav.pop());
    nav.push(page(u"home"_s));
    QVERIFY(!nav.canPop());
    QVERIFY(!nav.pop(1));
    QCOMPARE(nav.routeCount(), 1);
}

void TestNavigator::pushReplacementRemovesTheTopRoute()
{
    tk::Navigator nav;
    nav.push(page(u"home"_s));
    QPointer<QWidget> welcome = page(u"welcome"_s);
    auto replaced = std::make_shared<Outcome>();
    track(nav.push(welcome), this, replaced);
    // The second argument becomes the replaced route's result; home below it is untouched.
    nav.pushReplacement(page(u"dashboard"_s), u"replaced"_s);
    QCOMPARE(nav.routeCount(), 2);
    QCOMPARE(nav.pageAt(0)->objectName(), u"home"_s);
    QCOMPARE(nav.currentPage()->objectName(), u"dashboard"_s);
    QTRY_VERIFY(replaced->done);
    QCOMPARE(replaced->value, QVariant(u"replaced"_s));
    flushDeletes();
    QVERIFY(welcome.isNull());
}

void TestNavigator::pushAndRemoveUntilLeavesOneRoute()
{
    tk::Navigator nav;
    QList<QPointer<QWidget>> old;
    QList<std::shared_ptr<Outcome>> outcomes;
    for (const QString &name : {u"welcome"_s, u"signin"_s, u"signup"_s}) {
        QWidget *w = page(name);
        old << w;
        outcomes << std::make_shared<Outcome>();
        track(nav.push(w), this, outcomes.last());
    }
    auto home = std::make_shared<Outcome>();
    // Without a predicate, every route is removed. Each removed task finishes with an invalid
    // value, while the new route's task stays pending.
    track(nav.pushAndRemoveUntil(page(u"home"_s)), this, home);
    QCOMPARE(nav.routeCount(), 1);
    QCOMPARE(nav.currentPage()->objectName(), u"home"_s);
    QVERIFY(!nav.canPop());
    for (const auto &o : outcomes) {
        QTRY_VERIFY(o->done);
        QVERIFY(!o->value.isValid());
    }
    QVERIFY(!home->done);
    flushDeletes();
    for (const auto &w : old)
        QVERIFY(w.isNull());
}

void TestNavigator::pushAndRemoveUntilStopsAtFirstKeptRoute()
{
    tk::Navigator nav;
    nav.push(page(u"root"_s));
    nav.push(page(u"a"_s));
    nav.push(page(u"b"_s));
    // Routes are removed from the top while the predicate returns true: b and a return true and
    // go, root returns false and stops it, leaving root and c.
    nav.pushAndRemoveUntil(page(u"c"_s), [](QWidget *w) { return w->objectName() != u"root"; });
    QCOMPARE(nav.routeCount(), 2);
    QCOMPARE(nav.pageAt(0)->objectName(), u"root"_s);
    QCOMPARE(nav.pageAt(1)->objectName(), u"c"_s);
}

void TestNavigator::wrapperAppliedToEveryRoute()
{
    tk::Navigator nav;
    int calls = 0;
    nav.setRouteWrapper([&calls](QWidget *content) {
        ++calls;
        auto *box = new QWidget;
        box->setObjectName(u"wrapper"_s);
        auto *l = new QVBoxLayout(box);
        l->addWidget(content);
        return box;
    });
    nav.push(page(u"a"_s));
    nav.push(page(u"b"_s));
    nav.pushReplacement(page(u"c"_s));
    nav.pushAndRemoveUntil(page(u"d"_s));
    nav.push(nullptr);
    // The wrapper runs once per added route, the nullptr push included. pushAndRemoveUntil left
    // only d, so the final push makes two routes.
    QCOMPARE(calls, 5);
    QCOMPARE(nav.routeCount(), 2);
    for (int i = 0; i < nav.routeCount(); ++i) {
        QWidget *content = nav.pageAt(i);
        QVERIFY(content);
        QCOMPARE(content->parentWidget()->objectName(), u"wrapper"_s);
    }
    QCOMPARE(nav.pageAt(0)->objectName(), u"d"_s);
}

// A route made by its caller keeps its page where it was built: the wrapper is not applied, the
// page is the route's content, and the route goes like any other.
void TestNavigator::wrappedRouteKeepsItsPage()
{
    tk::Navigator nav;
    int calls = 0;
    nav.setRouteWrapper([&calls](QWidget *content) {
        ++calls;
        return content;
    });
    nav.push(page(u"home"_s));
    auto *box = new QWidget(&nav);
    box->setObjectName(u"made"_s);
    QWidget *inside = page(u"inside"_s);
    inside->setParent(box);
    // pushWrapped takes a route the caller built and skips the wrapper, so calls stays at 1 from
    // home.
    nav.pushWrapped(box, inside);
    QCOMPARE(calls, 1);
    QCOMPARE(nav.routeCount(), 2);
    QCOMPARE(nav.currentPage(), inside);
    QCOMPARE(inside->parentWidget(), box);
    QCOMPARE(box->parentWidget(), &nav);
    QVERIFY(tk::Navigator::isStillShown(inside));
    QPointer<QWidget> alive(box);
    QVERIFY(nav.pop());
    // isStillShown turns false at pop() itself, even though the box is only deleted later.
    QVERIFY(!tk::Navigator::isStillShown(inside));
    flushDeletes();
    QVERIFY(!alive);
}

void TestNavigator::aPoppedRouteIsNoLongerShown()
{
    tk::Navigator nav;
    nav.push(page(u"home"_s));
    QWidget *second = page(u"second"_s);
    auto *inside = new QLabel(second);
    nav.push(second);
    QVERIFY(tk::Navigator::isStillShown(inside));
    QPointer<QWidget> alive(inside);
    QVERIFY(nav.pop());
    QVERIFY(alive); // deleted later: alive, but gone from the routes
    QVERIFY(!tk::Navigator::isStillShown(inside));
    flushDeletes();
    QVERIFY(!alive);

    QLabel loose; // in no navigator at all
    // A widget in no navigator counts as shown, while nullptr does not.
    QVERIFY(tk::Navigator::isStillShown(&loose));
    QVERIFY(!tk::Navigator::isStillShown(nullptr));
}

void TestNavigator::ofFindsNearestNavigator()
{
    tk::Navigator outer;
    auto *host = page(u"host"_s);
    auto *inner = new tk::Navigator(host);
    outer.push(host);
    auto *leaf = new QLabel;
    auto *innerPage = page(u"inner"_s);
    leaf->setParent(innerPage);
    inner->push(innerPage);
    // of() returns the nearest enclosing navigator. The outer one still sees leaf through host,
    // which sits at its route index 0.
    QCOMPARE(tk::Navigator::of(leaf), inner);
    QCOMPARE(tk::Navigator::of(host), &outer);
    QCOMPARE(tk::Navigator::of(nullptr), nullptr);
    QCOMPARE(inner->routeIndexOf(leaf), 0);
    QCOMPARE(outer.routeIndexOf(leaf), 0);
    QLabel stray;
    QCOMPARE(outer.routeIndexOf(&stray), -1);
}

void TestNavigator::popRouteOfRemovesARouteBelow()
{
    tk::Navigator nav;
    nav.push(page(u"root"_s));
    auto *middle = page(u"middle"_s);
    auto *child = new QLabel(middle);
    nav.push(middle);
    nav.push(page(u"top"_s));
    // popRouteOf removes the route containing the widget even below the top, here with result 7,
    // so top stays current.
    QVERIFY(nav.popRouteOf(child, 7));
    QCOMPARE(nav.routeCount(), 2);
    QCOMPARE(nav.currentPage()->objectName(), u"top"_s);
    QVERIFY(nav.popRouteOf(nav.currentPage()));
    QVERIFY(!nav.popRouteOf(nav.currentPage()));  // the last route stays
}

void TestNavigator::destroyedNavigatorCompletesOpenRoutes()
{
    auto out = std::make_shared<Outcome>();
    {
        tk::Navigator nav;
        nav.push(page(u"root"_s));
        // Leaving the scope destroys the navigator, which completes the still-open route with an
        // invalid value.
        track(nav.push(page(u"top"_s)), this, out);
    }
    QTRY_VERIFY(out->done);
    QVERIFY(!out->value.isValid());
}

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
