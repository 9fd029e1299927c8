/*
 * Tests of the toolkit's theming: colour schemes generated from a seed colour and their tonal
 * palettes, overrides on a tk::Theme and the fallbacks behind its background getters, the type
 * scale, and the QPalette and style sheet built from a theme. Also covered are theme lookup
 * through a widget's ancestors, the brightness override read from ZUNO_SYSTEM_THEME, the theme
 * controller's modes and the loading of Qt translations. Readability is measured with the relative
 * luminance and contrast helpers below, and hue through TonalPalette. Tests that set the
 * environment variable or change translations put them back before returning.
 */
#include "toolkit/color_scheme.h"
#include "toolkit/label.h"
#include "toolkit/theme.h"
#include "toolkit/translations.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

qreal hueOf(const QColor &c)
{
    // Reads the hue through TonalPalette, so the seed and the generated colour are measured in the
    // same colour space.
    return tk::TonalPalette::fromColor(c).hue();
}

qreal hueDistance(qreal a, qreal b)
{
    // Measures distance around a circle: fmod folds the gap into 0..360, and a gap over 180 is
    // taken the other way round. For example, 350 and 10 give 340, then 360 - 340 = 20.
    const qreal d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

qreal luminance(const QColor &c)
{
    // Converts each sRGB channel in 0..1 to linear light, with a straight segment below 0.04045.
    // The weighted sum gives relative luminance from 0 for black to 1 for white.
    auto lin = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

qreal contrast(const QColor &a, const QColor &b)
{
    // Contrast ratio: the lighter luminance plus 0.05 over the darker plus 0.05, so it runs from 1
    // for equal colours to 21 for black on white.
    const qreal la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seedSchemeIsSane_data();
    void seedSchemeIsSane();
    void tonesRunFromBlackToWhite();
    void overridesAreApplied();
    void typeScaleAndFamily();
    void paletteAndSheetFollowTheRoles();
    void themeOfFindsNearestTheme();
    void systemBrightnessHonoursOverride_data();
    void systemBrightnessHonoursOverride();
    void controllerFollowsMode();
    void labelFollowsTheme();
    void qtTranslationsLoad_data();
    void qtTranslationsLoad();
};

void TestTheme::seedSchemeIsSane_data()
{
    QTest::addColumn<QColor>("seed");
    QTest::addColumn<bool>("dark");
    // Each seed yields a light row and a dark row, named after QColor::name() of the seed.
    for (QRgb seed : {0xFF1A1A2Eu, 0xFFFDA401u, 0xFF3EABDFu, 0xFF16A34Au}) {
        const QString name = QColor(seed).name();
        QTest::newRow(qPrintable(name + u" light"_s)) << QColor(seed) << false;
        QTest::newRow(qPrintable(name + u" dark"_s)) << QColor(seed) << true;
    }
}

void TestTheme::seedSchemeIsSane()
{
    QFETCH(QColor, seed);
    QFETCH(bool, dark);
    const tk::ColorScheme s = tk::ColorScheme::fromSeed(seed, dark ? tk::Brightness::dark : tk::Brightness::light);
    QCOMPARE(s.isDark(), dark);
    // Readable pairs (Material aims at 4.5:1 and more for these).
    QVERIFY(contrast(s.primary, s.onPrimary) >= 4.5);
    QVERIFY(contrast(s.primaryContainer, s.onPrimaryContainer) >= 4.5);
    QVERIFY(contrast(s.surface, s.onSurface) >= 7);
    QVERIFY(contrast(s.error, s.onError) >= 4.5);
    QVERIFY(contrast(s.inverseSurface, s.inverseOnSurface) >= 7);
    // The brightness decides which side of the scale the surfaces sit on.
    QCOMPARE(s.surface.lightnessF() < 0.5, dark);
    // In a dark scheme the primary is lighter than its container; in a light scheme it is darker.
    QCOMPARE(s.primary.lightnessF() > s.primaryContainer.lightnessF(), dark);
    QVERIFY(s.surfaceContainerLowest.lightnessF() != s.surfaceContainerHighest.lightnessF());
    // The primary keeps the seed's hue (chroma of these seeds is high enough to tell).
    if (tk::TonalPalette::fromColor(seed).chroma() > 20)
        QVERIFY2(hueDistance(hueOf(s.primary), hueOf(seed)) < 12, qPrintable(s.primary.name()));
    QCOMPARE(s.surfaceTint, s.primary);
}

void TestTheme::tonesRunFromBlackToWhite()
{
    const tk::TonalPalette p = tk::TonalPalette::fromColor(QColor(0xFFFDA401));
    // Tone 0 must be exactly black and tone 100 exactly white, whatever the source colour.
    QCOMPARE(p.tone(0), QColor(Qt::black));
    QCOMPARE(p.tone(100), QColor(Qt::white));
    qreal last = -1;
    // Steps from 0 to 100 by 10, and each tone must be strictly brighter than the one before.
    for (int t = 0; t <= 100; t += 10) {
        const qreal l = luminance(p.tone(t));
        QVERIFY(l > last);
        last = l;
    }
}

void TestTheme::overridesAreApplied()
{
    tk::Theme t = tk::Theme::fromSeed(QColor(0xFFFDA401), tk::Brightness::dark);
    const QColor generatedSecondary = t.colorScheme.secondary;
    t.colorScheme.primary = QColor(0xFFFDA401);
    t.colorScheme.secondary = QColor(0xFF333249);
    t.colorScheme.surface = QColor(0xFF121212);
    t.colorScheme.surfaceTint = Qt::transparent;
    // The override differs from the generated secondary, so reading it back below proves the
    // assignment took effect.
    QVERIFY(generatedSecondary != t.colorScheme.secondary);
    QCOMPARE(t.color(tk::ColorRole::primary), QColor(0xFFFDA401));
    // color() and resolve() both read the edited scheme, not the values generated from the seed.
    QCOMPARE(t.resolve(tk::ColorRole::secondary), QColor(0xFF333249));
    QCOMPARE(t.colorScheme.surfaceTint.alpha(), 0);

    // Each getter falls back to a scheme role while its field is unset: card to
    // surfaceContainerLow, page to background, app bar to surface, snack bar to inverseSurface.
    // Setting the matching field overrides it.
    QCOMPARE(t.cardBackground(), t.colorScheme.surfaceContainerLow);  // default when unset
    t.cardColor = QColor(0xFF242424);
    QCOMPARE(t.cardBackground(), QColor(0xFF242424));
    QCOMPARE(t.pageBackground(), t.colorScheme.background);
    t.scaffoldBackground = QColor(0xFF121212);
    QCOMPARE(t.pageBackground(), QColor(0xFF121212));
    QCOMPARE(t.appBarBackground(), t.colorScheme.surface);
    t.appBar.foreground = QColor(0xFFE7E7EA);
    QCOMPARE(t.appBarForeground(), QColor(0xFFE7E7EA));
    QCOMPARE(t.snackBarColor(), t.colorScheme.inverseSurface);

    tk::ColorRef unset;
    // An empty ColorRef resolves to the fallback it is given, and one holding a colour returns
    // that colour whatever the scheme.
    QCOMPARE(unset.resolve(t.colorScheme, Qt::red), QColor(Qt::red));
    QCOMPARE(tk::ColorRef(QColor(1, 2, 3)).resolve(t.colorScheme), QColor(1, 2, 3));
}

void TestTheme::typeScaleAndFamily()
{
    const tk::TextTheme m3 = tk::TextTheme::material3();
    // One size per text role in enum order, from the first role through labelSmall.
    const qreal sizes[] = {57, 45, 36, 32, 28, 24, 22, 16, 14, 16, 14, 12, 14, 12, 11};
    for (int i = 0; i <= int(tk::TextRole::labelSmall); ++i)
        QCOMPARE(m3.style(tk::TextRole(i)).size, sizes[i]);
    const tk::TextTheme outfit = m3.withFamily(u"Outfit"_s);
    for (int i = 0; i <= int(tk::TextRole::labelSmall); ++i)
        QCOMPARE(outfit.style(tk::TextRole(i)).family, u"Outfit"_s);
    // The style's size becomes the font's pixel size, and the label role carries medium weight.
    QCOMPARE(outfit.titleLarge.font().pixelSize(), 22);
    QCOMPARE(outfit.labelLarge.font().weight(), QFont::Medium);
}

void TestTheme::paletteAndSheetFollowTheRoles()
{
    tk::Theme t = tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light);
    t.colorScheme.primary = QColor(0xFF1A1A2E);
    t.scaffoldBackground = QColor(0xFFF8F9FA);
    const QPalette p = t.palette();
    // The window colour comes from scaffoldBackground, the highlight from the primary, and the
    // window text from onSurface.
    QCOMPARE(p.color(QPalette::Window), QColor(0xFFF8F9FA));
    QCOMPARE(p.color(QPalette::Highlight), QColor(0xFF1A1A2E));
    QCOMPARE(p.color(QPalette::WindowText), t.colorScheme.onSurface);
    const QString sheet = t.styleSheet();
    QVERIFY(sheet.contains(u"rgba(26, 26, 46, 1.000)"_s));  // the primary, in the filled button
    // Button rules select on the class and its tkVariant property, with the namespace's :: written
    // as -- in the selector.
    QVERIFY(sheet.contains(u"tk--Button[tkVariant=\"filled\"]"_s));
}

void TestTheme::themeOfFindsNearestTheme()
{
    const tk::Theme light = tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light);
    tk::Theme dark = tk::Theme::fromSeed(QColor(0xFFFDA401), tk::Brightness::dark);
    dark.cardColor = QColor(0xFF242424);
    tk::applyApplicationTheme(light);
    QWidget root;
    auto *screen = new QWidget(&root);
    auto *leaf = new QWidget(screen);
    // No ancestor has a theme, so lookup falls back to the application theme, which is light here.
    QVERIFY(!tk::Theme::of(leaf).isDark());
    tk::applyTheme(screen, dark);
    // A theme applied to a widget reaches its descendants, carries its custom card colour and sets
    // the widget's palette, while the parent still sees the application theme.
    QVERIFY(tk::Theme::of(leaf).isDark());
    QCOMPARE(tk::Theme::of(leaf).cardBackground(), QColor(0xFF242424));
    QVERIFY(!tk::Theme::of(&root).isDark());
    QCOMPARE(screen->palette().color(QPalette::Window), dark.pageBackground());
    // Clearing the theme returns the subtree to the application theme, and a null widget also gets
    // the application theme.
    tk::clearTheme(screen);
    QVERIFY(!tk::Theme::of(leaf).isDark());
    QVERIFY(!tk::Theme::of(nullptr).isDark());
}

void TestTheme::systemBrightnessHonoursOverride_data()
{
    QTest::addColumn<QByteArray>("env");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << QByteArray("dark") << true;
    QTest::newRow("light") << QByteArray("light") << false;
    // The value is matched without regard to case.
    QTest::newRow("upper case") << QByteArray("DARK") << true;
}

void TestTheme::systemBrightnessHonoursOverride()
{
    QFETCH(QByteArray, env);
    QFETCH(bool, dark);
    qputenv("ZUNO_SYSTEM_THEME", env);
    QCOMPARE(tk::systemBrightness() == tk::Brightness::dark, dark);
    // Unset so the override does not reach later tests.
    qunsetenv("ZUNO_SYSTEM_THEME");
}

void TestTheme::controllerFollowsMode()
{
    const tk::Theme light = tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light);
    const tk::Theme dark = tk::Theme::fromSeed(QColor(0xFFFDA401), tk::Brightness::dark);
    auto &c = tk::ThemeController::instance();
    qputenv("ZUNO_SYSTEM_THEME", "dark");
    c.setThemes(light, dark);
    // In system mode the controller picks the dark theme because the variable says dark, and
    // installs it on the application palette.
    c.setMode(tk::ThemeMode::system);
    QVERIFY(tk::Theme::application().isDark());
    QCOMPARE(qApp->palette().color(QPalette::Window), dark.pageBackground());
    c.setMode(tk::ThemeMode::light);
    QVERIFY(!tk::Theme::application().isDark());
    c.setMode(tk::ThemeMode::dark);
    QVERIFY(tk::Theme::application().isDark());
    qputenv("ZUNO_SYSTEM_THEME", "light");
    // setMode(system) is called again after the variable changes, so the controller reads the new
    // value and goes light.
    c.setMode(tk::ThemeMode::system);
    QVERIFY(!tk::Theme::application().isDark());
    qunsetenv("ZUNO_SYSTEM_THEME");
}

void TestTheme::labelFollowsTheme()
{
    const tk::Theme light = tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light);
    const tk::Theme dark = tk::Theme::fromSeed(QColor(0xFFFDA401), tk::Brightness::dark);
    tk::applyApplicationTheme(light);
    QWidget root;
    auto *label = new tk::Label(u"Hello"_s, tk::TextRole::headlineSmall, &root);
    label->setColor(tk::ColorRole::primary);
    root.show();
    // Under the light application theme, the label draws in the primary colour at headlineSmall's
    // 24 px size.
    QCOMPARE(label->palette().color(QPalette::WindowText), light.colorScheme.primary);
    QCOMPARE(label->font().pixelSize(), 24);
    tk::applyApplicationTheme(dark);
    // Retried because the label may pick up the new theme through a posted event rather than
    // inside applyApplicationTheme.
    QTRY_COMPARE(label->palette().color(QPalette::WindowText), dark.colorScheme.primary);
}

void TestTheme::qtTranslationsLoad_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("de") << u"de_DE"_s << u"Abbrechen"_s;
    QTest::newRow("it") << u"it"_s << u"Annulla"_s;
    QTest::newRow("en") << u"en_US"_s << u"Cancel"_s;
}

void TestTheme::qtTranslationsLoad()
{
    QFETCH(QString, locale);
    QFETCH(QString, cancel);
    // Loading must succeed for each locale, including the bare "it" and English, and the
    // QPlatformTheme context then yields the translated Cancel.
    QVERIFY(tk::loadToolkitTranslations(QLocale(locale)));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    // Restores English so later translate() calls are unaffected.
    tk::loadToolkitTranslations(QLocale(QLocale::English));
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
