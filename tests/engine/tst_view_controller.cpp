/*
 * Tests the C engine, view and controller API by loading an application library through
 * EngineFixture with chosen arguments. Each slot builds its own fixture, then checks what the
 * library's entry point received and when the one-shot next-frame callback fires. It also checks
 * how the view parents the root widget, that registrars and their message handlers end with the
 * engine, and that fonts are read from the assets folder. The entry point records its arguments in
 * a qApp property, and init clears that property so each test sees only its own run's arguments.
 */
#include "channel_call.h"
#include "engine_fixture.h"

#include <engine/binding.h>
#include <engine/plugin_registrar.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Path of the application library, fixed at build time; runs that should show content use it with
// no arguments, and the other runs pass --no-content or --delayed-content.
const QString testApp = QString::fromUtf8(ZUNO_TEST_APP);

QByteArrayList entryArguments()
{
    // An invalid QVariant converts to an empty list, so this stays empty until the entry point of
    // the current run has stored its arguments.
    return qApp->property("testAppArguments").value<QByteArrayList>();
}

// Counts the frame callbacks and what the view held when each came.
struct FrameProbe
{
    int calls = 0;
    QString contentName;

    // Matches a C callback that takes a void pointer, so the probe must point to a live FrameProbe
    // whenever the callback can fire.
    static void onFrame(void *probe)
    {
        auto *self = static_cast<FrameProbe *>(probe);
        ++self->calls;
        // With no root widget up, contentName keeps its previous value, so a frame drawn before
        // any content would leave it empty.
        if (QWidget *root = engine::Binding::rootWidget())
            self->contentName = root->objectName();
    }
};

// Ignores the method and arguments and always answers "ok", so a result of "ok" proves the call
// reached this handler.
QCoro::Task<QVariant> answerOk(QString, QVariantMap)
{
    co_return u"ok"_s;
}

} // namespace

class TestViewController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { qApp->setProperty("testAppArguments", QVariant()); }

    // Three ways loading can fail: no file at the path, a file that is not a shared object, and a
    // real library without the entry point.
    void missingOrBrokenLibraryGivesNoEngineOrView_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("missing") << u"/nonexistent/data/app.so"_s;
        QTest::newRow("not a library") << u"TEXT"_s;
        QTest::newRow("no entry point") << QString::fromUtf8(ZUNO_NOT_AN_APP);
    }

    void missingOrBrokenLibraryGivesNoEngineOrView()
    {
        QFETCH(QString, library);
        QTemporaryDir dir;
        // "TEXT" is a marker rather than a path: the row is swapped for a text file written into
        // this test's temporary folder, which lives until the test ends.
        if (library == u"TEXT") {
            library = dir.filePath(u"app.so"_s);
            QFile file(library);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a shared library\n");
        }

        EngineFixture fixture(library);
        // The controller survives a failed load, but engine and view stay null, and the calls
        // below must accept those nulls and answer with a null registrar and a zero window.
        QVERIFY(fixture.controller());
        QVERIFY(!fixture.engine());
        QVERIFY(!fixture.view());
        QVERIFY(!ZunoEngineGetPluginRegistrar(fixture.engine(), "SomePlugin"));
        QCOMPARE(ZunoViewGetNativeWindow(fixture.view()), ZunoNativeWindow(0));
    }

    void entryPointGetsTheArgumentsInOrder()
    {
        // These cover a space inside one argument, non-ASCII UTF-8, an empty string and
        // "-platform". Each must reach the entry point unchanged and in place, not be dropped or
        // taken as an option.
        const QByteArrayList arguments{"eins", "zwei drei", "€ ü 漢字", "", "-platform"};
        EngineFixture fixture(testApp, QByteArrayList{"--no-content"} + arguments);
        QVERIFY(fixture.engine());
        // The entry point waits for the event loop, so the host can register its plug-ins first.
        QVERIFY(entryArguments().isEmpty());
        // QTRY polls while running the event loop, which is what lets the waiting entry point run.
        QTRY_COMPARE(entryArguments(), QByteArrayList{"--no-content"} + arguments);
    }

    void firstFrameComesOncePaintedWithContent_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::newRow("content from the entry point") << QByteArrayList{};
        QTest::newRow("content after the entry point returned") << QByteArrayList{"--delayed-content"};
    }

    void firstFrameComesOncePaintedWithContent()
    {
        QFETCH(QByteArrayList, arguments);
        EngineFixture fixture(testApp, arguments);
        FrameProbe probe;
        // The callback is set before the redraw is forced, so the very first frame is counted.
        ZunoEngineSetNextFrameCallback(fixture.engine(), &FrameProbe::onFrame, &probe);
        ZunoViewControllerForceRedraw(fixture.controller());

        QTRY_COMPARE(probe.calls, 1);
        QCOMPARE(probe.contentName, u"testAppRoot"_s);
        // Drawn while no window was shown: the host shows its window only on this frame.
        QVERIFY(!engine::Binding::rootWidget()->isVisible());

        // A second forced redraw plus 50 ms of event loop must not call the callback again,
        // because it fires once per setting.
        ZunoViewControllerForceRedraw(fixture.controller());
        QTest::qWait(50);
        QCOMPARE(probe.calls, 1); // one shot
    }

    void firstFrameWaitsForContent()
    {
        EngineFixture fixture(testApp, {"--no-content"});
        FrameProbe probe;
        ZunoEngineSetNextFrameCallback(fixture.engine(), &FrameProbe::onFrame, &probe);
        ZunoViewControllerForceRedraw(fixture.controller());
        // Wait until the entry point has run; the 50 ms that follow give any frame time to arrive,
        // and with nothing drawn none may.
        QTRY_VERIFY(!entryArguments().isEmpty());
        QTest::qWait(50);
        QCOMPARE(probe.calls, 0);

        auto *root = new QLabel(u"late"_s);
        root->setObjectName(u"lateRoot"_s);
        // Content that arrives from the host side after the entry point has returned must still
        // trigger the pending first frame.
        engine::Binding::runApp(root);
        QTRY_COMPARE(probe.calls, 1);
        QCOMPARE(probe.contentName, u"lateRoot"_s);
    }

    void viewHostsTheContentUntilDestroyed()
    {
        EngineFixture fixture(testApp);
        // The entry point runs from the event loop, so the root widget appears only after some
        // waiting.
        QTRY_VERIFY(engine::Binding::rootWidget());
        // QPointer turns null when the widget is deleted, which is how the check after destroy
        // sees that the view deleted its content.
        QPointer<QWidget> root = engine::Binding::rootWidget();

        const ZunoNativeWindow native = ZunoViewGetNativeWindow(fixture.view());
        QVERIFY(native != 0);
        // The native handle maps back to a QWidget in this process, so the view is itself a Qt
        // widget.
        QWidget *view = QWidget::find(WId(native));
        QVERIFY(view);
        QCOMPARE(root->parentWidget(), view);
        // Size in logical pixels is 800x600 divided by the device pixel ratio, e.g. 800x600 at
        // ratio 1 and 400x300 at ratio 2.
        QCOMPARE(view->size(), QSize(800, 600) / view->devicePixelRatioF());

        fixture.destroy();
        QVERIFY(!root);
        QVERIFY(!engine::Binding::rootWidget());
    }

    void registrarsLiveAsLongAsTheEngine()
    {
        EngineFixture fixture(testApp, {"--no-content"});
        ZunoPluginRegistrarRef first = ZunoEngineGetPluginRegistrar(fixture.engine(), "FirstPlugin");
        ZunoPluginRegistrarRef second = ZunoEngineGetPluginRegistrar(fixture.engine(), "SecondPlugin");
        // Each name gets its own registrar, and asking again for a name returns the same reference
        // instead of a new one.
        QVERIFY(first && second && first != second);
        QCOMPARE(ZunoEngineGetPluginRegistrar(fixture.engine(), "FirstPlugin"), first);
        // Names are listed in the order they were first requested.
        QCOMPARE(engine::PluginRegistrar::registeredNames(),
                 QStringList({u"FirstPlugin"_s, u"SecondPlugin"_s}));

        // Turns the opaque C reference back into the C++ registrar it stands for.
        auto *registrar = engine::PluginRegistrar::fromRef(second);
        QCOMPARE(registrar->name(), u"SecondPlugin"_s);
        registrar->setMessageHandler(u"test/second"_s, answerOk);
        QCOMPARE(ChannelCall::run(u"test/second"_s, u"any"_s).result,
                 QVariant(u"ok"_s));

        fixture.destroy();
        // Destroying the engine must remove the handler a plug-in set, and also empty the list of
        // names.
        QVERIFY(!engine::MessageChannel(u"test/second"_s).hasHandler());
        QVERIFY(engine::PluginRegistrar::registeredNames().isEmpty());
    }

    void platformAnswers()
    {
        EngineFixture fixture(testApp, {"--no-content"});
        intptr_t result = 7;
        // The controller does not handle this message, so the call returns false and leaves the
        // out value alone: 7 stays 7.
        QVERIFY(!ZunoViewControllerHandleTopLevelWindowMessage(fixture.controller(), 0, 0x001D, 0, 0,
                                                               &result));
        QCOMPARE(result, intptr_t(7));
        // Only the offscreen platform guarantees 96 for a null monitor, while the next check holds
        // on any platform.
        if (QGuiApplication::platformName() == u"offscreen")
            QCOMPARE(ZunoGetDpiForMonitor(nullptr), uint32_t(96));
        QCOMPARE(ZunoGetDpiForMonitor(QGuiApplication::primaryScreen()), ZunoGetDpiForMonitor(nullptr));
    }

    void fontsComeFromTheAssetsFolder()
    {
        const QString font = qEnvironmentVariable("ZUNO_SOURCE_DIR")
                             + u"/third_party/fonts/Outfit-Regular.ttf"_s;
        // Both skips protect the check that the font is absent before the copy; a missing source
        // file or an installed copy would make that check meaningless.
        if (!QFile::exists(font))
            QSKIP("the Outfit font was not fetched at set-up");
        if (QFontDatabase::families().contains(u"Outfit"_s))
            QSKIP("Outfit is installed on this system");

        QTemporaryDir assets;
        // The fonts folder starts empty, so the engine starts without the font and only the reload
        // below can add it.
        QVERIFY(QDir(assets.path()).mkpath(u"fonts"_s));
        EngineFixture fixture(testApp, {"--no-content"}, assets.path());
        QVERIFY(!QFontDatabase::families().contains(u"Outfit"_s));

        QVERIFY(QFile::copy(font, assets.filePath(u"fonts/Outfit-Regular.ttf"_s)));
        ZunoEngineReloadSystemFonts(fixture.engine());
        QVERIFY(QFontDatabase::families().contains(u"Outfit"_s));
    }
};

QTEST_MAIN(TestViewController)
#include "tst_view_controller.moc"
