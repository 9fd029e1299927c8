/*
 * Tests of tk::SnackBarMessenger and tk::SnackBar inside a plain QWidget window. A messenger is
 * made a child of the window or of an inner view, bars are shown through it with
 * tk::SnackBarOptions, and each test reads back the current bar, the queue length or the bar's
 * geometry in window coordinates. The checks cover queuing, hiding, timing, theme defaults,
 * floating and fixed placement, accessibility, lookup through the widget tree, and stacking over
 * dialogs and sheets. Most tests turn animations off so geometry and visibility settle at once.
 * init() turns animations back on and clears the application messenger before every test, so no
 * state leaks from one test to the next.
 */
#include "toolkit/accessibility.h"
#include "toolkit/bottom_sheet.h"
#include "toolkit/button.h"
#include "toolkit/dialog.h"
#include "toolkit/scaffold.h"
#include "toolkit/snack_bar.h"
#include "toolkit/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds options that set only the message text and leave every other field at its default, so
// each test changes just the fields it checks.
tk::SnackBarOptions text(const QString &t)
{
    tk::SnackBarOptions o;
    o.text = t;
    return o;
}

// Maps the bar's top-left corner into the window and pairs it with the bar's size. QRect::bottom()
// is inclusive, so bottom() + 1 is the first row below the bar.
QRect barRect(tk::SnackBar *bar, QWidget *window)
{
    return QRect(bar->mapTo(window, QPoint(0, 0)), bar->size());
}

} // namespace

class TestSnackBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void showsAndQueues();
    void hideCurrentShowsNext_data();
    void hideCurrentShowsNext();
    void hideCurrentOptionReplacesTheShownOne();
    void closesAfterItsDuration();
    void defaultsComeFromTheTheme();
    void placementFollowsResize_data();
    void placementFollowsResize();
    void floatsAboveBottomBar();
    void fixedBarSpansThePage_data();
    void fixedBarSpansThePage();
    void fixedBarWaitsBehindTheOneOnScreen();
    void actionRunsAndHides();
    void screenReaderHearsTheMessage();
    void lookupFallsBackToApplicationMessenger();
    void barsStayAboveModalLayers_data();
    void barsStayAboveModalLayers();
};

// Runs before each test, so a messenger installed as the application messenger by one test cannot
// receive bars shown by another.
void TestSnackBar::init()
{
    tk::setAnimationsEnabled(true);
    tk::SnackBarMessenger::setApplicationMessenger(nullptr);
}

void TestSnackBar::showsAndQueues()
{
    QWidget window;
    window.resize(600, 400);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    // The first bar goes on screen at once and the second waits, so current() is "first" and
    // queuedCount() is 1.
    m->show(text(u"first"_s));
    m->show(text(u"second"_s));
    QVERIFY(m->current());
    QCOMPARE(m->current()->text(), u"first"_s);
    QCOMPARE(m->queuedCount(), 1);
    QVERIFY(m->isVisible());
}

void TestSnackBar::hideCurrentShowsNext_data()
{
    QTest::addColumn<bool>("animated");
    QTest::newRow("animated") << true;
    QTest::newRow("instant") << false;
}

void TestSnackBar::hideCurrentShowsNext()
{
    QFETCH(bool, animated);
    tk::setAnimationsEnabled(animated);
    QWidget window;
    window.resize(600, 400);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    m->show(text(u"first"_s));
    m->show(text(u"second"_s));
    // Held in a QPointer because the hidden bar may be deleted once it leaves; the QPointer then
    // reads null instead of dangling.
    QPointer<tk::SnackBar> first = m->current();
    m->hideCurrent();
    // Both outcomes are accepted: with animations on, the bar may linger hidden for a while or be
    // destroyed.
    QTRY_VERIFY(first.isNull() || !first->isVisible());
    QTRY_VERIFY(m->current());
    QCOMPARE(m->current()->text(), u"second"_s);
    QCOMPARE(m->queuedCount(), 0);
    m->hideCurrent();
    QTRY_VERIFY(!m->current());
    QTRY_VERIFY(!m->isVisible());
    // Hiding with nothing on screen and an empty queue must leave the messenger untouched.
    m->hideCurrent();  // nothing on screen: no effect
}

void TestSnackBar::hideCurrentOptionReplacesTheShownOne()
{
    QWidget window;
    window.resize(600, 400);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    m->show(text(u"a"_s));
    tk::SnackBarOptions b = text(u"b"_s);
    // With hideCurrent set, "b" takes the place of "a" instead of queuing behind it.
    b.hideCurrent = true;
    m->show(b);
    QTRY_COMPARE(m->current() ? m->current()->text() : QString(), u"b"_s);
    // Counts the bars still visible among the messenger's children, proving that "a" left the
    // screen and did not merely stop being current.
    int visible = 0;
    for (auto *bar : m->findChildren<tk::SnackBar *>())
        visible += bar->isVisible() ? 1 : 0;
    QCOMPARE(visible, 1);
}

void TestSnackBar::closesAfterItsDuration()
{
    QWidget window;
    window.resize(600, 400);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    tk::SnackBarOptions o = text(u"short"_s);
    o.duration = 120ms;
    m->show(o);
    QVERIFY(m->current());
    QCOMPARE(m->current()->duration(), 120ms);
    // Waits half of the 120 ms duration, so the bar must still be up; the longer retry timeout
    // below leaves room for the exit.
    QTest::qWait(60);
    QVERIFY(m->current());
    QTRY_VERIFY_WITH_TIMEOUT(!m->current(), 3000);
}

void TestSnackBar::defaultsComeFromTheTheme()
{
    tk::Theme theme = tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light);
    QWidget window;
    tk::applyTheme(&window, theme);
    window.resize(600, 400);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    m->show(text(u"plain"_s));
    // With no colour or duration in the options, the bar takes the theme's inverseSurface colour
    // and its snack bar duration; 48 px is the smallest height accepted.
    QCOMPARE(m->current()->background(), theme.colorScheme.inverseSurface);
    QCOMPARE(m->current()->duration(), std::chrono::milliseconds(theme.durations.snackBar));
    QVERIFY(m->current()->height() >= 48);
    // Drops the current bar at once, so the next show puts the red bar straight on screen instead
    // of queuing it.
    m->removeCurrent();
    tk::SnackBarOptions red = text(u"error"_s);
    red.background = QColor(0xFFDC2626);
    m->show(red);
    QCOMPARE(m->current()->background(), QColor(0xFFDC2626));
}

void TestSnackBar::placementFollowsResize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("width");
    // For a 400 px window the bar spans the width less 8 px on each side (400 - 16 = 384). For
    // 1280 px it is 672, far below 1280 - 16, so the width is capped on wide windows.
    QTest::newRow("narrow") << QSize(400, 300) << 384;
    QTest::newRow("wide") << QSize(1280, 720) << 672;
}

void TestSnackBar::placementFollowsResize()
{
    QFETCH(QSize, size);
    QFETCH(int, width);
    tk::setAnimationsEnabled(false);
    QWidget window;
    // Starts small and resizes only after the bar is shown, proving the bar follows the window and
    // is not placed just once.
    window.resize(320, 240);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    m->show(text(u"placed"_s));
    window.resize(size);
    QTRY_COMPARE(window.size(), size);
    const QRect r = barRect(m->current(), &window);
    QCOMPARE(r.width(), width);
    // The lower edge sits 8 px above the window's bottom; in the narrow row the first row below
    // the bar is 300 - 8 = 292.
    QCOMPARE(r.bottom() + 1, size.height() - 8);
    QVERIFY(r.left() >= 8);
    // The left gap must equal the right gap, size.width() - 1 - r.right(), allowing one pixel for
    // rounding.
    QVERIFY(qAbs(r.left() - (size.width() - 1 - r.right())) <= 1);  // centred
    QVERIFY(r.height() >= 48);
}

void TestSnackBar::floatsAboveBottomBar()
{
    tk::setAnimationsEnabled(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new tk::Scaffold;
    auto *bar = new QWidget;
    bar->setFixedHeight(80);
    scaffold->setBody(new QWidget);
    scaffold->setBottomBar(bar);
    layout->addWidget(scaffold);
    window.resize(600, 500);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    QTRY_VERIFY(bar->isVisible());
    // Lets the scaffold's layout finish, so the bottom bar has its final geometry before the snack
    // bar is placed against it.
    QCoreApplication::processEvents();
    m->show(text(u"above"_s));
    // Floats 8 px above the 80 px bottom bar, so 500 - 80 - 8 = 412 is the first row below the
    // snack bar.
    QCOMPARE(barRect(m->current(), &window).bottom() + 1, 500 - 80 - 8);
}

void TestSnackBar::fixedBarSpansThePage_data()
{
    QTest::addColumn<bool>("inScaffold");
    QTest::newRow("window") << false;
    QTest::newRow("scaffold with bottom bar") << true;
}

// A fixed bar lies on the bottom edge of the page (or the window), as wide as it, above a bottom
// navigation bar, and keeps that place as the window resizes.
void TestSnackBar::fixedBarSpansThePage()
{
    QFETCH(bool, inScaffold);
    tk::setAnimationsEnabled(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *nav = nullptr;
    if (inScaffold) {
        layout->setContentsMargins(40, 20, 40, 30);  // the page sits inset in the window
        auto *scaffold = new tk::Scaffold;
        nav = new QWidget;
        nav->setFixedHeight(80);
        scaffold->setBody(new QWidget);
        scaffold->setBottomBar(nav);
        layout->addWidget(scaffold);
    }
    window.resize(900, 500);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    QTRY_VERIFY(window.isVisible());
    QCoreApplication::processEvents();
    tk::SnackBarOptions o = text(u"fixed"_s);
    o.behavior = tk::SnackBarBehavior::fixed;
    m->show(o);
    QCOMPARE(m->current()->behavior(), tk::SnackBarBehavior::fixed);
    QRect r = barRect(m->current(), &window);
    if (inScaffold) {
        // The 40 px side margins inset the page, so the bar starts at x 40, is 900 - 80 = 820
        // wide, and ends where the navigation bar begins.
        QCOMPARE(r.left(), 40);
        QCOMPARE(r.width(), 900 - 80);
        QCOMPARE(r.bottom() + 1, nav->mapTo(&window, QPoint(0, 0)).y());
    } else {
        // Without a scaffold the bar spans the whole window and touches its bottom edge, with none
        // of the floating margins.
        QCOMPARE(r.left(), 0);
        QCOMPARE(r.width(), 900);
        QCOMPARE(r.bottom() + 1, 500);
    }
    QVERIFY(r.height() >= 48);
    window.resize(1200, 600);
    QTRY_COMPARE(window.size(), QSize(1200, 600));
    QCoreApplication::processEvents();
    r = barRect(m->current(), &window);
    // After the resize the fixed bar still spans the page: 1200 - 80 = 1120 inside the scaffold,
    // 1200 without one.
    QCOMPARE(r.width(), inScaffold ? 1200 - 80 : 1200);
}

// Shown without hideCurrent, a fixed bar queues behind the floating one on screen and then
// closes by itself after its own duration.
void TestSnackBar::fixedBarWaitsBehindTheOneOnScreen()
{
    tk::setAnimationsEnabled(false);
    QWidget window;
    window.resize(600, 400);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    tk::SnackBarOptions first = text(u"on screen"_s);
    first.duration = 150ms;
    m->show(first);
    tk::SnackBarOptions notice = text(u"copied"_s);
    notice.behavior = tk::SnackBarBehavior::fixed;
    notice.duration = 150ms;
    m->show(notice);
    // The fixed bar does not push out the floating one; it waits until the first bar's 150 ms have
    // run out.
    QCOMPARE(m->current()->text(), u"on screen"_s);
    QCOMPARE(m->queuedCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m->current() && m->current()->text() == u"copied"_s, 5000);
    // Once on screen, the fixed bar's lower edge is the window's bottom at 400, with no margin.
    QCOMPARE(barRect(m->current(), &window).bottom() + 1, 400);
    QTRY_VERIFY_WITH_TIMEOUT(!m->current(), 5000);
    QCOMPARE(m->queuedCount(), 0);
}

void TestSnackBar::screenReaderHearsTheMessage()
{
    // The bar is an alert named by its message, the kind a screen reader says when it appears.
    tk::installAccessibility();
    tk::setAnimationsEnabled(false);
    QWidget window;
    window.resize(400, 300);
    auto *messenger = new tk::SnackBarMessenger(&window);
    window.show();
    messenger->show(text(u"Upload failed"_s));
    tk::SnackBar *bar = messenger->current();
    QVERIFY(bar);
    // Asks Qt's accessibility layer for the bar's interface; the role and name checked below are
    // what a screen reader announces.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::AlertMessage);
    QCOMPARE(iface->text(QAccessible::Name), u"Upload failed"_s);
}

void TestSnackBar::actionRunsAndHides()
{
    tk::setAnimationsEnabled(false);
    QWidget window;
    window.resize(600, 400);
    auto *m = new tk::SnackBarMessenger(&window);
    window.show();
    int runs = 0;
    tk::SnackBarOptions o = text(u"deleted"_s);
    o.actionLabel = u"Undo"_s;
    o.onAction = [&runs] { ++runs; };
    m->show(o);
    // The action button is reached through the bar and must be a QPushButton labelled with
    // actionLabel.
    auto *action = qobject_cast<QPushButton *>(m->current()->actionButton());
    QVERIFY(action);
    QCOMPARE(action->text(), u"Undo"_s);
    QTest::mouseClick(action, Qt::LeftButton);
    // The click runs onAction exactly once, and the bar then hides itself.
    QCOMPARE(runs, 1);
    QTRY_VERIFY(!m->current());
}

void TestSnackBar::lookupFallsBackToApplicationMessenger()
{
    tk::setAnimationsEnabled(false);
    QWidget root;
    root.resize(600, 400);
    auto *rootMessenger = new tk::SnackBarMessenger(&root);
    root.show();
    QWidget other;  // a window without a messenger of its own
    auto *child = new QLabel(&other);

    // No messenger exists in the window's ancestry and no application messenger is set, so
    // showSnackBar drops the message without a trace.
    tk::showSnackBar(child, text(u"dropped"_s));  // no messenger anywhere yet: nothing happens
    QVERIFY(!rootMessenger->current());

    tk::SnackBarMessenger::setApplicationMessenger(rootMessenger);
    // Once an application messenger is set, the same call from a window without its own messenger
    // lands there.
    tk::showSnackBar(child, text(u"global"_s));
    QVERIFY(rootMessenger->current());
    QCOMPARE(rootMessenger->current()->text(), u"global"_s);

    auto *inner = new QWidget(&root);
    auto *deep = new QLabel(inner);
    // of() walks up from a nested widget to a messenger on an ancestor. For a widget with none in
    // its ancestry it returns nullptr and does not fall back to the application messenger.
    QCOMPARE(tk::SnackBarMessenger::of(deep), rootMessenger);
    QCOMPARE(tk::SnackBarMessenger::of(child), nullptr);
    // ensure() returns the messenger the widget already has instead of making a second one.
    QCOMPARE(tk::SnackBarMessenger::ensure(&root), rootMessenger);
    // A null context still reaches the application messenger; "global" is on screen, so this bar
    // is queued behind it.
    tk::showSnackBar(nullptr, text(u"no context"_s));
    QCOMPARE(rootMessenger->queuedCount(), 1);
}

void TestSnackBar::barsStayAboveModalLayers_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<bool>("barFirst");
    QTest::newRow("dialog, then a bar") << false << false;
    QTest::newRow("sheet, then a bar") << true << false;
    // This row opens the layer after the bar, checking that a layer opening over a visible bar
    // leaves the bar on top.
    QTest::newRow("bar, then a dialog") << false << true;
}

// As in the app: the messenger serves a view inside the top-level window, while dialogs and sheets
// cover the whole window. A bar shown with one of them up is seen above it, and a layer that opens
// over a bar does not hide it.
void TestSnackBar::barsStayAboveModalLayers()
{
    QFETCH(bool, sheet);
    QFETCH(bool, barFirst);
    tk::setAnimationsEnabled(false);
    QWidget window;
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QWidget;
    layout->addWidget(view);
    auto *page = new QLabel(u"page"_s, view);
    // The messenger belongs to the inner view, while the dialog or sheet is parented to the page
    // and covers the whole window.
    auto *m = new tk::SnackBarMessenger(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    tk::ModalOverlay *layer = nullptr;
    const auto openLayer = [&] {
        if (sheet) {
            auto *s = new tk::BottomSheet(page);
            s->contentLayout()->addWidget(new QLabel(u"sheet"_s));
            layer = s;
        } else {
            auto *d = new tk::Dialog(page);
            d->setTitle(u"Editing"_s);
            d->setText(u"a long text"_s);
            d->setFillMaximum(true); // a panel as large as an editor's, under where bars go
            d->setMaximumPanelHeight(600);
            layer = d;
        }
        layer->open();
        // Processes events so the layer is shown and laid out before the bar's position is
        // checked.
        QApplication::processEvents();
    };
    if (!barFirst)
        openLayer();
    tk::showSnackBar(page, text(u"Upload error: read-only"_s));
    if (barFirst)
        openLayer();
    QApplication::processEvents();

    tk::SnackBar *bar = m->current();
    QVERIFY(bar && bar->isVisible());
    // The lookup from the page reaches the view's messenger, so the bar was routed there and not
    // to an application messenger.
    QCOMPARE(tk::SnackBarMessenger::of(page), m);
    const QRect shown = barRect(bar, &window);
    QVERIFY(window.rect().contains(shown));
    // The widget at the bar's middle is the bar (or its text), not the layer.
    QWidget *top = window.childAt(shown.center());
    // childAt() at the bar's centre returns the topmost child there, and it must be the bar or one
    // of its children, proving the bar is stacked above the layer. On failure, the message prints
    // the class that won.
    QVERIFY2(top == bar || bar->isAncestorOf(top), top ? top->metaObject()->className() : "nothing");
    QVERIFY(layer->isOpen());
    // Dismisses the layer so it does not outlive the test.
    layer->dismiss();
}

QTEST_MAIN(TestSnackBar)
#include "tst_snack_bar.moc"
