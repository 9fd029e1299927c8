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

namespace {

const QString testApp = QStringLiteral(ZUNO_TEST_APP);

QByteArrayList entryArguments()
{
    return qApp->property("testAppArguments").value<QByteArrayList>();
}

// Counts the frame callbacks and what the view held when each came.
struct FrameProbe
{
    int calls = 0;
    QString contentName;

    static void onFrame(void *probe)
    {
        auto *self = static_cast<FrameProbe *>(probe);
        ++self->calls;
        if (QWidget *root = engine::Binding::rootWidget())
            self->contentName = root->objectName();
    }
};

QCoro::Task<QVariant> answerOk(QString, QVariantMap)
{
    co_return QStringLiteral("ok");
}

} // namespace

class TestViewController : public QObject
{
    Q_OBJECT

private slots:
    void init() { qApp->setProperty("testAppArguments", QVariant()); }

    void missingOrBrokenLibraryGivesNoEngineOrView_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/data/app.so");
        QTest::newRow("not a library") << QStringLiteral("TEXT");
        QTest::newRow("no entry point") << QStringLiteral(ZUNO_NOT_AN_APP);
    }

    void missingOrBrokenLibraryGivesNoEngineOrView()
    {
        QFETCH(QString, library);
        QTemporaryDir dir;
        if (library == u"TEXT") {
            library = dir.filePath(QStringLiteral("app.so"));
            QFile file(library);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a shared library\n");
        }

        EngineFixture fixture(library);
        QVERIFY(fixture.controller());
        QVERIFY(!fixture.engine());
        QVERIFY(!fixture.view());
        QVERIFY(!ZunoEngineGetPluginRegistrar(fixture.engine(), "SomePlugin"));
        QCOMPARE(ZunoViewGetNativeWindow(fixture.view()), ZunoNativeWindow(0));
    }

    void entryPointGetsTheArgumentsInOrder()
    {
        const QByteArrayList arguments{"eins", "zwei drei", "€ ü 漢字", "", "-platform"};
        EngineFixture fixture(testApp, QByteArrayList{"--no-content"} + arguments);
        QVERIFY(fixture.engine());
        // The entry point waits for the event loop, so the host can register its plug-ins first.
        QVERIFY(entryArguments().isEmpty());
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
        ZunoEngineSetNextFrameCallback(fixture.engine(), &FrameProbe::onFrame, &probe);
        ZunoViewControllerForceRedraw(fixture.controller());

        QTRY_COMPARE(probe.calls, 1);
        QCOMPARE(probe.contentName, QStringLiteral("testAppRoot"));
        // Drawn while no window was shown: the host shows its window only on this frame.
        QVERIFY(!engine::Binding::rootWidget()->isVisible());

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
        QTRY_VERIFY(!entryArguments().isEmpty());
        QTest::qWait(50);
        QCOMPARE(probe.calls, 0);

        auto *root = new QLabel(QStringLiteral("late"));
        root->setObjectName(QStringLiteral("lateRoot"));
        engine::Binding::runApp(root);
        QTRY_COMPARE(probe.calls, 1);
        QCOMPARE(probe.contentName, QStringLiteral("lateRoot"));
    }

    void viewHostsTheContentUntilDestroyed()
    {
        EngineFixture fixture(testApp);
        QTRY_VERIFY(engine::Binding::rootWidget());
        QPointer<QWidget> root = engine::Binding::rootWidget();

        const ZunoNativeWindow native = ZunoViewGetNativeWindow(fixture.view());
        QVERIFY(native != 0);
        QWidget *view = QWidget::find(WId(native));
        QVERIFY(view);
        QCOMPARE(root->parentWidget(), view);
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
        QVERIFY(first && second && first != second);
        QCOMPARE(ZunoEngineGetPluginRegistrar(fixture.engine(), "FirstPlugin"), first);
        QCOMPARE(engine::PluginRegistrar::registeredNames(),
                 QStringList({QStringLiteral("FirstPlugin"), QStringLiteral("SecondPlugin")}));

        auto *registrar = engine::PluginRegistrar::fromRef(second);
        QCOMPARE(registrar->name(), QStringLiteral("SecondPlugin"));
        registrar->setMethodCallHandler(QStringLiteral("test/second"), answerOk);
        QCOMPARE(ChannelCall::run(QStringLiteral("test/second"), QStringLiteral("any")).result,
                 QVariant(QStringLiteral("ok")));

        fixture.destroy();
        QVERIFY(!engine::MethodChannel(QStringLiteral("test/second")).hasHandler());
        QVERIFY(engine::PluginRegistrar::registeredNames().isEmpty());
    }

    void platformAnswers()
    {
        EngineFixture fixture(testApp, {"--no-content"});
        intptr_t result = 7;
        QVERIFY(!ZunoViewControllerHandleTopLevelWindowMessage(fixture.controller(), 0, 0x001D, 0, 0,
                                                               &result));
        QCOMPARE(result, intptr_t(7));
        if (QGuiApplication::platformName() == u"offscreen")
            QCOMPARE(ZunoGetDpiForMonitor(nullptr), uint32_t(96));
        QCOMPARE(ZunoGetDpiForMonitor(QGuiApplication::primaryScreen()), ZunoGetDpiForMonitor(nullptr));
    }

    void fontsComeFromTheAssetsFolder()
    {
        const QString font = qEnvironmentVariable("ZUNO_SOURCE_DIR")
                             + QStringLiteral("/third_party/fonts/Outfit-Regular.ttf");
        if (!QFile::exists(font))
            QSKIP("the Outfit font was not fetched at set-up");
        if (QFontDatabase::families().contains(QStringLiteral("Outfit")))
            QSKIP("Outfit is installed on this system");

        QTemporaryDir assets;
        QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("fonts")));
        EngineFixture fixture(testApp, {"--no-content"}, assets.path());
        QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Outfit")));

        QVERIFY(QFile::copy(font, assets.filePath(QStringLiteral("fonts/Outfit-Regular.ttf"))));
        ZunoEngineReloadSystemFonts(fixture.engine());
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Outfit")));
    }
};

QTEST_MAIN(TestViewController)
#include "tst_view_controller.moc"
