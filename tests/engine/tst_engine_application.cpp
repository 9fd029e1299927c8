#include "engine_fixture.h"

#include <QApplication>
#include <QTest>

// A host that is no Qt program (the Win32 one) leaves the application object to the engine.
class TestEngineApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void engineMakesTheApplicationWhenNoneExists()
    {
        QVERIFY(!QCoreApplication::instance());
        EngineFixture fixture(QString::fromUtf8(ZUNO_TEST_APP), {"--no-content"});
        QVERIFY(qobject_cast<QApplication *>(QCoreApplication::instance()));
        QVERIFY(fixture.engine());
        QVERIFY(fixture.view());
        QTRY_VERIFY(qApp->property("testAppArguments").isValid());
    }
};

QTEST_APPLESS_MAIN(TestEngineApplication)
#include "tst_engine_application.moc"
