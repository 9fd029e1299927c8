/*
 * Tests of the toolkit widgets reached through toolkit.h: text fields, buttons and named button
 * styles, chips, app bars inside a navigator, list tiles, cards, the pull-to-refresh scroll page,
 * the scaffold's floating action button, the navigation bar and outlined icons. Inner widgets are
 * found by object names such as tkFieldVisibility or tkButtonProgress and checked for visibility
 * or state after simulated clicks and keys. initTestCase turns animations off and installs a light
 * application theme once, so sizes and visibility settle at once. The one test that switches
 * themes restores the light theme before it returns.
 */
#include "toolkit/toolkit.h"

#include <QCoroTimer>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> slowRefresh(int *runs)
{
    // Counts the run as soon as it starts, then stays suspended on a 30 ms single-shot timer, so
    // the refresh is still in progress when the test calls refresh() a second time.
    ++*runs;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(30);
    co_await timer;
}

} // namespace

class TestWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void textFieldObscuresAndToggles();
    void textFieldErrorAndLabel();
    void buttonIgnoresClicksWhileLoading();
    void buttonDefaultMetrics();
    void namedStyleFollowsTheTheme();
    void choiceChipStaysSelected();
    void appBarBackPopsItsRoute();
    void listTileHeights_data();
    void listTileHeights();
    void clickableCardEmitsClicked();
    void scrollPageRefreshRunsOnce();
    void scaffoldPlacesFab();
    void navigationBarSelects();
    void outlinedIconsFallBackToFilled();
};

void TestWidgets::initTestCase()
{
    tk::setAnimationsEnabled(false);
    tk::applyApplicationTheme(tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light));
}

void TestWidgets::textFieldObscuresAndToggles()
{
    tk::TextField field;
    field.setHint(u"Password"_s);
    field.setObscured(true);
    field.setText(u" secret "_s);
    field.show();
    // An obscured field starts in password echo mode with a visible toggle.
    QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
    auto *toggle = field.findChild<tk::IconButton *>(u"tkFieldVisibility"_s);
    QVERIFY(toggle && toggle->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Normal);
    // After the first click the text shows, and the toggle's icon becomes visibility_off.
    QCOMPARE(toggle->iconName(), u"visibility_off"_s);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
    // Leading and trailing spaces survive; the field does not trim its text.
    QCOMPARE(field.text(), u" secret "_s);  // exactly as typed
    // The input box is 56 px high.
    QCOMPARE(field.box()->height(), 56);
}

void TestWidgets::textFieldErrorAndLabel()
{
    tk::TextField field;
    field.setLabel(u"Folder"_s);
    field.setHint(u"Enter folder name"_s);
    field.show();
    // Empty and unfocused: the label sits in the field as its placeholder.
    QCOMPARE(field.lineEdit()->placeholderText(), u"Folder"_s);
    field.setText(u"docs"_s);
    // Once there is text, the hint replaces the label as the placeholder and the label shows on
    // its own.
    QCOMPARE(field.lineEdit()->placeholderText(), u"Enter folder name"_s);
    QVERIFY(field.findChild<tk::Label *>(u"tkFieldLabel"_s)->isVisible());

    field.setErrorText(u"Names starting with a dot are reserved."_s);
    auto *supporting = field.findChild<tk::Label *>(u"tkFieldSupporting"_s);
    QVERIFY(supporting->isVisible());
    QCOMPARE(supporting->text(), u"Names starting with a dot are reserved."_s);
    // An error also sets the tkError property on the box. Clearing it with an empty string hides
    // the supporting text and resets the property.
    QCOMPARE(field.box()->property("tkError").toBool(), true);
    field.setErrorText({});
    QVERIFY(!supporting->isVisible());
    QCOMPARE(field.box()->property("tkError").toBool(), false);

    QSignalSpy submitted(&field, &tk::TextField::submitted);
    // Return in the line edit emits submitted once.
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    QCOMPARE(submitted.size(), 1);

    // The multi-line field is backed by a QPlainTextEdit, keeps line breaks in its text, and is
    // deleted by hand at the end.
    auto *multi = tk::TextField::multiLine(3);
    multi->setText(u"line 1\nline 2"_s);
    QCOMPARE(multi->text(), u"line 1\nline 2"_s);
    QVERIFY(multi->plainTextEdit());
    delete multi;
}

void TestWidgets::buttonIgnoresClicksWhileLoading()
{
    tk::Button b(u"Login"_s);
    b.show();
    QSignalSpy clicked(&b, &QPushButton::clicked);
    b.setLoading(true);
    QTest::mouseClick(&b, Qt::LeftButton);
    // A click while loading emits nothing, and the progress ring shows in its place.
    QCOMPARE(clicked.size(), 0);
    auto *ring = b.findChild<tk::CircularProgress *>(u"tkButtonProgress"_s);
    QVERIFY(ring && ring->isVisible());
    QCOMPARE(b.text(), u"Login"_s);  // kept for accessibility
    b.setLoading(false);
    QVERIFY(!ring->isVisible());
    QTest::mouseClick(&b, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
}

void TestWidgets::buttonDefaultMetrics()
{
    tk::Button filled(u"Save"_s);
    QCOMPARE(filled.sizeHint().height(), 40);
    const QFontMetrics fm(filled.font());
    // A filled button is 40 px high and as wide as its text advance plus 48 px; a text-variant
    // button adds 24 px instead.
    QCOMPARE(filled.sizeHint().width(), fm.horizontalAdvance(u"Save"_s) + 48);
    tk::Button text(u"Save"_s, tk::ButtonVariant::text);
    QCOMPARE(text.sizeHint().width(), fm.horizontalAdvance(u"Save"_s) + 24);
    filled.setButtonHeight(56);
    QCOMPARE(filled.height(), 56);
    // The corner radius is half the height, 28 px for 56.
    QVERIFY(filled.styleSheet().contains(u"border-radius: 28px"_s));
}

// A style declared once: roles (and roles at an opacity) follow a theme change by themselves,
// and the loading ring takes the colour the style names even while the button is disabled.
void TestWidgets::namedStyleFollowsTheTheme()
{
    tk::ButtonStyle style;
    style.height = 55;
    style.cornerRadius = 12;
    style.gradientFrom = tk::ColorRole::primary;
    // The gradient ends at the primary at half opacity, which appears in the style sheet as an
    // rgba with alpha 0.500.
    style.gradientTo = tk::ColorRef(tk::ColorRole::primary).withOpacity(0.5);
    style.foreground = QColor(Qt::white);
    style.progressColor = QColor(Qt::white);
    style.fullWidth = true;
    tk::Button b(u"Login"_s, style);
    b.show();
    QCOMPARE(b.height(), 55);
    QCOMPARE(b.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QVERIFY(b.styleSheet().contains(u"border-radius: 12px"_s));
    // Builds the expected rgba from whatever primary the application theme has at the time, so the
    // same check works before and after the switch.
    const auto halfPrimary = [] {
        const QColor p = tk::Theme::application().colorScheme.primary;
        return u"rgba(%1, %2, %3, 0.500)"_s.arg(p.red()).arg(p.green()).arg(p.blue());
    };
    const QString light = halfPrimary();
    QVERIFY2(b.styleSheet().contains(light), qPrintable(b.styleSheet()));

    b.setEnabled(false);
    b.setLoading(true);
    auto *ring = b.findChild<tk::CircularProgress *>(u"tkButtonProgress"_s);
    QVERIFY(ring);
    // The ring keeps the white the style names even though the button is disabled.
    QVERIFY(ring->color() == tk::ColorRef(QColor(Qt::white)));

    tk::applyApplicationTheme(tk::Theme::fromSeed(QColor(0xFFFDA401), tk::Brightness::dark));
    QCoreApplication::processEvents();
    // The dark theme's primary differs, so finding the new string proves the style sheet was
    // rebuilt.
    QVERIFY(halfPrimary() != light);
    QVERIFY2(b.styleSheet().contains(halfPrimary()), qPrintable(b.styleSheet()));
    // Restores the theme set in initTestCase for the tests that follow.
    tk::applyApplicationTheme(tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light));
}

void TestWidgets::choiceChipStaysSelected()
{
    tk::Chip chip(u".example.shop"_s);
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton);
    QVERIFY(chip.isSelected());
    QTest::mouseClick(&chip, Qt::LeftButton);
    // A choice chip stays selected when clicked again, while a filter chip toggles off on the
    // second click.
    QVERIFY(chip.isSelected());
    tk::Chip filter(u"Images"_s, tk::ChipVariant::filter);
    filter.show();
    QTest::mouseClick(&filter, Qt::LeftButton);
    QTest::mouseClick(&filter, Qt::LeftButton);
    QVERIFY(!filter.isSelected());
}

void TestWidgets::appBarBackPopsItsRoute()
{
    tk::Navigator nav;
    nav.resize(600, 400);
    auto *first = new tk::Scaffold;
    auto *firstBar = new tk::AppBar(u"Home"_s);
    first->setAppBar(firstBar);
    nav.push(first);
    auto *second = new tk::Scaffold;
    auto *secondBar = new tk::AppBar(u"Detail"_s);
    second->setAppBar(secondBar);
    nav.push(second);
    nav.show();
    auto *back = secondBar->findChild<tk::IconButton *>(u"tkAppBarBack"_s);
    QVERIFY(back && back->isVisible());
    // Only a route with another route below it gets a back button; the first bar has none.
    QVERIFY(!firstBar->findChild<tk::IconButton *>(u"tkAppBarBack"_s));
    QTest::mouseClick(back, Qt::LeftButton);
    // The back click pops the second route and leaves the first as current.
    QCOMPARE(nav.routeCount(), 1);
    QCOMPARE(nav.currentPage(), first);
}

void TestWidgets::listTileHeights_data()
{
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<int>("height");
    // One line gives 56 px and two lines give 72 px.
    QTest::newRow("one line") << QString() << 56;
    QTest::newRow("two lines") << u"4.2 KB"_s << 72;
}

void TestWidgets::listTileHeights()
{
    QFETCH(QString, subtitle);
    QFETCH(int, height);
    tk::ListTile tile(u"index.html"_s, subtitle);
    tile.setLeadingIcon(u"code"_s);
    QCOMPARE(tile.sizeHint().height(), height);
    QSignalSpy clicked(&tile, &QAbstractButton::clicked);
    tile.resize(300, height);
    tile.show();
    QTest::mouseClick(&tile, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
}

void TestWidgets::clickableCardEmitsClicked()
{
    tk::Card card;
    card.resize(200, 100);
    card.show();
    QSignalSpy clicked(&card, &tk::Card::clicked);
    QTest::mouseClick(&card, Qt::LeftButton);
    // Clicks are ignored until the card is made clickable; the default radius is 12.
    QCOMPARE(clicked.size(), 0);
    card.setClickable(true);
    QTest::mouseClick(&card, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(card.radius(), 12.0);
}

void TestWidgets::scrollPageRefreshRunsOnce()
{
    tk::ScrollPage page;
    int runs = 0;
    page.setRefreshHandler([&runs] { return slowRefresh(&runs); });
    page.resize(300, 300);
    page.show();
    page.refresh();
    page.refresh();  // ignored while one runs
    QCOMPARE(runs, 1);
    QVERIFY(page.isRefreshing());
    // The refresh indicator shows while the run is active and hides once the coroutine ends.
    QVERIFY(page.findChild<tk::CircularProgress *>(u"tkRefreshIndicator"_s)->isVisible());
    QTRY_VERIFY(!page.isRefreshing());
    QVERIFY(!page.findChild<tk::CircularProgress *>(u"tkRefreshIndicator"_s)->isVisible());
    // F5 on the page starts another run.
    QTest::keyClick(&page, Qt::Key_F5);
    QCOMPARE(runs, 2);
    QTRY_VERIFY(!page.isRefreshing());

    // A drag down from the top refreshes once it goes far enough.
    const auto drag = [&page](int by) {
        // Presses near the top of the viewport, moves straight down by the given distance and
        // releases there.
        QTest::mousePress(page.viewport(), Qt::LeftButton, {}, QPoint(150, 20));
        QTest::mouseMove(page.viewport(), QPoint(150, 20 + by));
        QTest::mouseRelease(page.viewport(), Qt::LeftButton, {}, QPoint(150, 20 + by));
    };
    // A 30 px drag is too short to refresh, while 120 px is far enough.
    drag(30);
    QCOMPARE(runs, 2);
    drag(120);
    QCOMPARE(runs, 3);
}

void TestWidgets::scaffoldPlacesFab()
{
    tk::Scaffold s;
    s.setBody(new QWidget);
    auto *fab = new tk::FloatingActionButton;
    s.setFloatingActionButton(fab);
    s.resize(500, 400);
    s.show();
    // The button is 56 px square and sits 16 px from the right and bottom edges: x 500 - 16 - 56 =
    // 428, y 400 - 16 - 56 = 328.
    QTRY_COMPARE(fab->geometry(), QRect(500 - 16 - 56, 400 - 16 - 56, 56, 56));
}

void TestWidgets::navigationBarSelects()
{
    tk::NavigationBar bar;
    bar.addDestination(u"folder"_s, u"Drive"_s);
    bar.addDestination(u"smart_toy"_s, u"Connect"_s);
    bar.resize(400, 80);
    bar.show();
    // The first destination is selected from the start. Clicking the second selects it and emits
    // destinationSelected once, and the bar keeps its 80 px height.
    QCOMPARE(bar.currentIndex(), 0);
    QSignalSpy chosen(&bar, &tk::NavigationBar::destinationSelected);
    QTest::mouseClick(bar.destination(1), Qt::LeftButton);
    QCOMPARE(bar.currentIndex(), 1);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(bar.height(), 80);
}

// Outlined icons come from their own font; without it, or for a name it lacks, the filled glyph
// stands in. A navigation bar draws its unselected destinations in the style it was given and the
// selected one filled.
void TestWidgets::outlinedIconsFallBackToFilled()
{
    const auto image = [](const QString &name, tk::IconStyle style) {
        // Renders an icon as a 48 px black pixmap at scale 1, so two styles can be compared pixel
        // by pixel.
        return tk::Icon::pixmap(name, 48, Qt::black, 1.0, style).toImage();
    };
    QVERIFY(tk::Icon::fontAvailable());
    QVERIFY(!tk::Icon::outlinedFontAvailable()); // nothing beside this executable, nothing loaded yet
    // Without the outlined font, the outlined and filled styles render the same image.
    QCOMPARE(image(u"folder"_s, tk::IconStyle::outlined), image(u"folder"_s, tk::IconStyle::filled));

    const QString font = qEnvironmentVariable("ZUNO_SOURCE_DIR") + u"/third_party/fonts/MaterialSymbolsOutlined.ttf"_s;
    // Skips the rest when the font file is absent under ZUNO_SOURCE_DIR.
    if (!QFile::exists(font))
        QSKIP("the outlined font was not fetched at set-up");
    QVERIFY(tk::Icon::loadOutlinedFont(font));
    QCOMPARE(tk::Icon::outlinedFontFamily(), u"Material Symbols Outlined"_s);
    // Each of these names must exist in the outlined font and render differently from its filled
    // glyph.
    for (const QString &name : {u"folder"_s, u"smart_toy"_s, u"settings"_s, u"cloud"_s}) {
        QVERIFY2(tk::Icon::hasOutlined(name), qPrintable(name));
        QVERIFY2(image(name, tk::IconStyle::outlined) != image(name, tk::IconStyle::filled), qPrintable(name));
    }
    QVERIFY(!tk::Icon::hasOutlined(u"no_such_icon_here"_s));
    // A name the outlined font lacks falls back to the filled glyph.
    QCOMPARE(image(u"no_such_icon_here"_s, tk::IconStyle::outlined), image(u"no_such_icon_here"_s, tk::IconStyle::filled));

    tk::NavigationBar outlined, filled;
    for (tk::NavigationBar *bar : {&outlined, &filled}) {
        const tk::IconStyle style = bar == &outlined ? tk::IconStyle::outlined : tk::IconStyle::filled;
        bar->addDestination(u"folder"_s, u"Drive"_s, {}, style);
        bar->addDestination(u"settings"_s, u"Settings"_s, {}, style);
        bar->resize(400, 80);
        bar->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&outlined));
    // Destination 0 is selected, so both bars draw it filled and the grabs match, while the
    // unselected destination differs.
    QCOMPARE(outlined.destination(0)->grab().toImage(), filled.destination(0)->grab().toImage()); // selected
    QVERIFY(outlined.destination(1)->grab().toImage() != filled.destination(1)->grab().toImage());
    outlined.setCurrentIndex(1);
    filled.setCurrentIndex(1);
    // After the selection moves, the comparison flips: destination 1 now matches and destination 0
    // differs.
    QCOMPARE(outlined.destination(1)->grab().toImage(), filled.destination(1)->grab().toImage());
    QVERIFY(outlined.destination(0)->grab().toImage() != filled.destination(0)->grab().toImage());
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
