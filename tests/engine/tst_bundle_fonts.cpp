// The bundle carries every font the app uses, and the engine loads them from there: shown with the
// system's fonts hidden (a private fontconfig without font folders), as on a Windows machine.
#include "engine_fixture.h"

#include <toolkit/icon.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString testApp = QString::fromUtf8(ZUNO_TEST_APP);

QString bundleFonts()
{
    return qEnvironmentVariable("ZUNO_BUNDLE_DIR") + u"/data/assets/fonts"_s;
}

bool outfitFetched()
{
    return QFile::exists(qEnvironmentVariable("ZUNO_SOURCE_DIR") + u"/third_party/fonts/Outfit-Regular.ttf"_s);
}

bool symbolsFetched()
{
    return QFile::exists(qEnvironmentVariable("ZUNO_SOURCE_DIR") + u"/third_party/fonts/MaterialSymbolsOutlined.ttf"_s);
}

} // namespace

class TestBundleFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bundleHoldsEveryFontWithItsLicence()
    {
        QStringList expected{u"FiraCode-Regular.ttf"_s, u"FiraCode-Bold.ttf"_s, u"FiraCode-LICENSE.txt"_s,
                             u"MaterialIcons-Regular.ttf"_s, u"MaterialIcons-LICENSE.txt"_s};
        if (outfitFetched())
            expected << u"Outfit-Regular.ttf"_s << u"Outfit-Bold.ttf"_s << u"Outfit-LICENSE.txt"_s;
        if (symbolsFetched())
            expected << u"MaterialSymbolsOutlined.ttf"_s << u"MaterialSymbolsOutlined-LICENSE.txt"_s;
        const QDir folder(bundleFonts());
        for (const QString &name : std::as_const(expected))
            QVERIFY2(folder.exists(name), qPrintable(folder.filePath(name)));
    }

    void engineLoadsThemFromTheBundle()
    {
        // Nothing of the system's: the families come from the bundle or not at all.
        const QStringList before = QFontDatabase::families();
        QVERIFY2(!before.contains(u"Fira Code"_s) && !before.contains(u"Material Icons"_s),
                 qPrintable(before.join(u", ")));

        EngineFixture fixture(testApp, {"--no-content"}, qEnvironmentVariable("ZUNO_BUNDLE_DIR") + u"/data/assets"_s);
        QVERIFY(fixture.controller());
        const QStringList after = QFontDatabase::families();
        QVERIFY2(after.contains(u"Fira Code"_s), qPrintable(after.join(u", ")));
        // The app asks for the monospaced family by its files' name. Fontconfig alone would match
        // it (it ignores blanks in family names); the substitution makes it so on every platform.
        QVERIFY(QFont::substitutes(u"FiraCode"_s).contains(u"Fira Code"_s, Qt::CaseInsensitive));
        QCOMPARE(QFontInfo(QFont(u"FiraCode"_s)).family(), u"Fira Code"_s);
        QVERIFY2(after.contains(u"Material Icons"_s), qPrintable(after.join(u", ")));
        if (outfitFetched())
            QVERIFY2(after.contains(u"Outfit"_s), qPrintable(after.join(u", ")));
        QCOMPARE(tk::Icon::fontFamily(), u"Material Icons"_s);
        if (symbolsFetched()) {
            QVERIFY2(after.contains(u"Material Symbols Outlined"_s), qPrintable(after.join(u", ")));
            QCOMPARE(tk::Icon::outlinedFontFamily(), u"Material Symbols Outlined"_s);
            QVERIFY(tk::Icon::hasOutlined(u"folder"_s));
        }
    }
};

QTEST_MAIN(TestBundleFonts)
#include "tst_bundle_fonts.moc"
