// The drive dashboard's figures and texts without widgets: sizes, dates, the storage strip's
// fall-backs, the order and icons of the rows, breadcrumb paths, and the list model's rows.
#include "models/drive_formats.h"
#include "models/drive_items_model.h"

#include <QTest>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

// Registers the optional plan and quota types with the meta-type system, which QTest::addColumn
// and QFETCH need before the storage-strip table can carry them as columns.
Q_DECLARE_METATYPE(std::optional<ZunoPlan>)
Q_DECLARE_METATYPE(std::optional<WebDAVQuota>)

namespace {

// Builds a non-directory item. The default time is taken at each call, so tests that ignore dates
// need not pass one.
WebDAVItem file(const QString &path, qint64 size = 0, QDateTime modified = QDateTime::currentDateTime())
{
    return WebDAVItem(path, false, size, std::move(modified));
}

// Builds a directory item with size 0. Folder paths in these tests end with "/".
WebDAVItem folder(const QString &path)
{
    return WebDAVItem(path, true, 0, QDateTime::currentDateTime());
}

// Fills only the plan code and storage size and returns them wrapped in an optional, so the result
// can go straight into the plan column of storageStrip_data.
std::optional<ZunoPlan> plan(const QString &code, qint64 bytes)
{
    ZunoPlan p;
    p.plan = code;
    p.storageBytes = bytes;
    return p;
}

// Converts each item's name to a QString so that orders can be compared as one QStringList.
QStringList names(const QList<WebDAVItem> &items)
{
    QStringList out;
    for (const WebDAVItem &item : items)
        out << item.name().toString();
    return out;
}

// The listing's rows in the order the Drive tab shows them.
QList<WebDAVItem> sortedItems(const QList<WebDAVItem> &items)
{
    // listingFacts gives the order as indexes into the input list, so the rows are copied here in
    // that order and the input list itself is left unchanged.
    QList<WebDAVItem> sorted;
    for (int i : DriveFormats::listingFacts(items).order)
        sorted.append(items[i]);
    return sorted;
}

} // namespace

// Data-driven checks of DriveFormats and DriveItemsModel that run without widgets. Dates are
// pinned to a fixed "now", so no result depends on the clock.
class TestDriveFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sizes step by 1024 and keep one decimal, except zero and negative sizes, which give "0 B".
    // For example, 1536 / 1024 = 1.5 gives "1.5 KB". For 1048575, 1048575 / 1024 ≈ 1023.999 is
    // rounded only after KB is chosen, so it gives "1024.0 KB". For the largest value, 2^63−1
    // divided by 2^60 is just under 8 and is shown as "8.0 EB".
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"0 B"_s;
        QTest::newRow("negative") << qint64(-5) << u"0 B"_s;
        QTest::newRow("one") << qint64(1) << u"1.0 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023.0 B"_s;
        QTest::newRow("1024") << qint64(1024) << u"1.0 KB"_s;
        QTest::newRow("1536") << qint64(1536) << u"1.5 KB"_s;
        QTest::newRow("just below a MiB") << qint64(1048575) << u"1024.0 KB"_s;
        QTest::newRow("MiB") << qint64(1048576) << u"1.0 MB"_s;
        QTest::newRow("free plan") << qint64(104857600) << u"100.0 MB"_s;
        QTest::newRow("GiB") << qint64(1073741824) << u"1.0 GB"_s;
        QTest::newRow("retail plan") << qint64(10737418240) << u"10.0 GB"_s;
        QTest::newRow("brand plan") << qint64(107374182400) << u"100.0 GB"_s;
        QTest::newRow("TiB") << qint64(1099511627776) << u"1.0 TB"_s;
        // 3 << 50 is 3 × 2^50, which is expected as "3.0 PB".
        QTest::newRow("beyond the table") << (qint64(3) << 50) << u"3.0 PB"_s;
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << u"8.0 EB"_s;
    }
    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DriveFormats::formatBytes(bytes), text);
    }

    // "now" is 15 Jun 2024 16:30 local. A time on the same day gives "HH:mm". Another day in the
    // same year gives the day without a leading zero and the month, and this holds for yesterday
    // and for future dates too. Another year adds the year.
    void formatDate_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2024, 6, 15), QTime(16, 30), Qt::LocalTime);
        QTest::newRow("earlier today") << QDateTime(QDate(2024, 6, 15), QTime(14, 7), Qt::LocalTime) << now << u"14:07"_s;
        QTest::newRow("leading zeros") << QDateTime(QDate(2024, 6, 15), QTime(9, 5), Qt::LocalTime) << now << u"09:05"_s;
        QTest::newRow("midnight") << QDateTime(QDate(2024, 6, 15), QTime(0, 0), Qt::LocalTime) << now << u"00:00"_s;
        QTest::newRow("this year") << QDateTime(QDate(2024, 1, 12), QTime(8, 0), Qt::LocalTime) << now << u"12 Jan"_s;
        QTest::newRow("yesterday") << QDateTime(QDate(2024, 6, 14), QTime(23, 59), Qt::LocalTime) << now << u"14 Jun"_s;
        QTest::newRow("later this year") << QDateTime(QDate(2024, 12, 1), QTime(8, 0), Qt::LocalTime) << now << u"1 Dec"_s;
        QTest::newRow("earlier year") << QDateTime(QDate(2023, 3, 5), QTime(8, 0), Qt::LocalTime) << now << u"5 Mar 2023"_s;
        // A server date stays in UTC: its UTC fields are shown and its UTC date compared.
        QTest::newRow("utc today") << QDateTime(QDate(2024, 6, 15), QTime(1, 2), Qt::UTC) << now << u"01:02"_s;
        // 00:30 UTC on 16 Jun is compared by its UTC date, which differs from now's 15 Jun, so it
        // gives "16 Jun" whatever the local zone.
        QTest::newRow("utc other day") << QDateTime(QDate(2024, 6, 16), QTime(0, 30), Qt::UTC) << now << u"16 Jun"_s;
    }
    void formatDate()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(DriveFormats::formatDate(time, now), text);
    }

    // Used comes from the quota when one is given, otherwise from the listed sizes. Total comes
    // from the plan status, then from the size table for the plan code, then from the free size.
    // The ratio is used/total, capped at 1 and 0 when total is 0. "Near full" needs a ratio
    // strictly above 0.8, so 801/1000 = 0.801 qualifies and 800/1000 does not.
    void storageStrip_data()
    {
        QTest::addColumn<std::optional<ZunoPlan>>("plan");
        QTest::addColumn<std::optional<WebDAVQuota>>("quota");
        QTest::addColumn<QString>("planCode");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("nearFull");
        const std::optional<ZunoPlan> noPlan;
        const std::optional<WebDAVQuota> noQuota;
        // The listed sizes below add up to 3000 bytes.
        QTest::newRow("nothing known: listed sizes against the free size")
            << noPlan << noQuota << u"free"_s << qint64(3000) << qint64(104857600) << 3000.0 / 104857600 << false;
        QTest::newRow("quota wins over the listing")
            << noPlan << std::optional(WebDAVQuota(52428800)) << u"free"_s << qint64(52428800) << qint64(104857600)
            << 0.5 << false;
        // The plan status gives a total of 2048 bytes against 3000 used. The ratio of 1.46 is
        // capped to 1.0 and the strip counts as near full.
        QTest::newRow("plan status wins over the table")
            << plan(u"retail"_s, 2048) << noQuota << u"retail"_s << qint64(3000) << qint64(2048) << 1.0 << true;
        // With no plan status and no quota, the total for "startup" comes from the size table,
        // which these rows expect to hold 1073741824 bytes.
        QTest::newRow("last known code from the table")
            << noPlan << noQuota << u"startup"_s << qint64(3000) << qint64(1073741824) << 3000.0 / 1073741824 << false;
        QTest::newRow("unknown code: the free size")
            << noPlan << noQuota << u"gold"_s << qint64(3000) << qint64(104857600) << 3000.0 / 104857600 << false;
        QTest::newRow("exactly 0.8 is not near full")
            << plan(u"free"_s, 1000) << std::optional(WebDAVQuota(800)) << u"free"_s << qint64(800) << qint64(1000)
            << 0.8 << false;
        QTest::newRow("just above 0.8")
            << plan(u"free"_s, 1000) << std::optional(WebDAVQuota(801)) << u"free"_s << qint64(801) << qint64(1000)
            << 0.801 << true;
        QTest::newRow("over the total fills the bar")
            << plan(u"free"_s, 1000) << std::optional(WebDAVQuota(5000)) << u"free"_s << qint64(5000) << qint64(1000)
            << 1.0 << true;
        // A zero total never divides. Ratio 0 and not near full are expected even though 5 bytes
        // are used.
        QTest::newRow("a zero total gives no ratio")
            << plan(u"free"_s, 0) << std::optional(WebDAVQuota(5)) << u"free"_s << qint64(5) << qint64(0) << 0.0
            << false;
    }
    // The listing is 1000 + 2000 bytes of files plus a folder of size 0, which is the 3000 the
    // rows expect. The ratio comes from a division, so it is compared within 1e-12, and a failure
    // prints the actual value.
    void storageStrip()
    {
        QFETCH(std::optional<ZunoPlan>, plan);
        QFETCH(std::optional<WebDAVQuota>, quota);
        QFETCH(QString, planCode);
        const QList<WebDAVItem> listed = {file(u"/a.txt"_s, 1000), file(u"/b.txt"_s, 2000), folder(u"/sub/"_s)};
        const DriveFormats::StorageFigures figures =
            DriveFormats::storageFigures(plan, quota, planCode, DriveFormats::planSizes(),
                                         DriveFormats::listingFacts(listed).listedBytes);
        QTEST(figures.used, "used");
        QTEST(figures.total, "total");
        QFETCH(double, ratio);
        QVERIFY2(qAbs(figures.ratio - ratio) < 1e-12, qPrintable(QString::number(figures.ratio)));
        QTEST(figures.nearFull, "nearFull");
    }

    // Takes the plan status first, then the table entry for the code. An unknown code gives 0,
    // which prints as "0 B".
    void settingsPlanBytes()
    {
        const auto &sizes = DriveFormats::planSizes();
        QCOMPARE(DriveFormats::planBytes(std::nullopt, u"free"_s, sizes), qint64(104857600));
        QCOMPARE(DriveFormats::planBytes(plan(u"retail"_s, 10737418240), u"retail"_s, sizes), qint64(10737418240));
        // The Settings tab falls back to 0 where the strip falls back to the free size.
        QCOMPARE(DriveFormats::planBytes(std::nullopt, u"gold"_s, sizes), qint64(0));
        QCOMPARE(DriveFormats::formatBytes(DriveFormats::planBytes(std::nullopt, u"gold"_s, sizes)), u"0 B"_s);
    }

    // Worked order: the folders come first, "alpha" before "Zeta" because 'a' < 'z' once lowered.
    // Among the files, "_x" (0x5F) comes before "a.md" (0x61), and "a.md" before "a.txt" because
    // 'm' < 't'.
    void sorting()
    {
        const QList<WebDAVItem> items = {file(u"/b.txt"_s), folder(u"/Zeta/"_s), file(u"/A.md"_s),
                                         folder(u"/alpha/"_s), file(u"/_x"_s), file(u"/a.txt"_s)};
        // Folders first; then by the lower-cased name, code unit by code unit ("_" sorts after letters
        // in upper case but before them in lower case).
        QCOMPARE(names(sortedItems(items)),
                 (QStringList{u"alpha"_s, u"Zeta"_s, u"_x"_s, u"A.md"_s, u"a.txt"_s, u"b.txt"_s}));
        QCOMPARE(names(items).first(), u"b.txt"_s); // the listing itself keeps the server's order
    }

    // The rows are sorted without making lower-cased copies of the names: the order must be the
    // one of the names' toLower(), also where a lower case is longer or leaves the BMP.
    void loweredComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case only") << u"README.md"_s << u"readme.md"_s;
        QTest::newRow("underscore against letters") << u"_x"_s << u"A.md"_s;
        QTest::newRow("prefix") << u"File"_s << u"file 2"_s;
        QTest::newRow("dotted capital I is i and a dot") << u"\u0130x"_s << u"i\u0307x"_s;
        QTest::newRow("dotted capital I after i") << u"\u0130"_s << u"ia"_s;
        QTest::newRow("umlauts") << u"\u00DCber"_s << u"\u00FCbel"_s;
        QTest::newRow("capital sharp s") << u"\u1E9E"_s << u"\u00DF"_s;
        QTest::newRow("sigma") << u"\u03A3\u0391\u03A3"_s << u"\u03C3\u03B1\u03C2"_s;
        QTest::newRow("Cherokee lowers past ASCII") << u"\u13A0"_s << u"z"_s;
        // Deseret U+10400 lowers to U+10428, so both texts share a lowered first character and the
        // order falls to 'b' against 'a'.
        QTest::newRow("Deseret, outside the BMP") << u"\U00010400b"_s << u"\U00010428a"_s;
        // Sets a BMP character against a surrogate pair. The expected sign is whatever
        // toLower().compare gives, not an order chosen by this test.
        QTest::newRow("BMP against a surrogate pair") << u"\uFFFD"_s << u"\U00010400"_s;
        // A null string against "a" checks the empty case in both argument orders.
        QTest::newRow("empty") << QString() << u"a"_s;
    }
    // sign maps any compare result to −1, 0 or 1, because only the sign of a comparison is fixed.
    // Both argument orders are checked, so the comparison must also be antisymmetric.
    void loweredComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        const int expected = sign(a.toLower().compare(b.toLower()));
        QCOMPARE(sign(DriveFormats::compareLowered(a, b)), expected);
        QCOMPARE(sign(DriveFormats::compareLowered(b, a)), -expected);
    }
    // Each text is one code point followed by 'x', so a comparison that matches the lowered first
    // character still has to go on to later code units.
    void loweredComparisonOfEveryCasedCodePoint()
    {
        // Every code point of the planes that hold letters with a case, against texts around the
        // places where lower cases land.
        const QStringList probes = {u"a"_s, u"i"_s, u"i\u0307"_s, u"z"_s, u"\u00DF"_s, u"\u03C3"_s,
                                    u"\uAB70"_s, u"\uFFFF"_s, u"\U00010428"_s, u"\U0001E922"_s};
        // The probes are lowered once, outside the loop over code points.
        QStringList lowerProbes;
        for (const QString &probe : probes)
            lowerProbes << probe.toLower();
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        int mismatches = 0;
        QString first;
        // Covers U+0000 to U+1FFFF without the 2048 surrogate values: 129024 code points against
        // 10 probes, or 1290240 comparisons.
        for (char32_t point = 0; point < 0x20000; ++point) {
            // Lone surrogates are not code points, so they cannot form a one-character text.
            if (point >= 0xD800 && point < 0xE000)
                continue;
            const QString text = QString::fromUcs4(&point, 1) + u'x';
            const QString lower = text.toLower();
            for (qsizetype i = 0; i < probes.size(); ++i) {
                if (sign(DriveFormats::compareLowered(text, probes[i])) != sign(lower.compare(lowerProbes[i]))) {
                    // Counts every mismatch but keeps only the first as the failure message,
                    // written as hex padded to four digits.
                    if (mismatches++ == 0)
                        first = u"U+%1 against probe %2"_s.arg(uint(point), 4, 16, QChar(u'0')).arg(i);
                }
            }
        }
        QVERIFY2(mismatches == 0, qPrintable(first));
    }

    // Colors are ARGB with full alpha. Suffixes are matched without regard to case ("JPG", "TXT").
    // A directory gets the folder icon whatever its name, as "site.css" shows. Only the last
    // suffix counts, so "a.json.bak" falls back to the generic icon.
    void icons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QRgb>("color");
        QTest::newRow("folder") << u"site.css"_s << true << u"folder"_s << QRgb(0xFFFDA401);
        QTest::newRow("upper-case image") << u"photo.JPG"_s << false << u"image"_s << QRgb(0xFF16A34A);
        QTest::newRow("svg") << u"logo.svg"_s << false << u"image"_s << QRgb(0xFF16A34A);
        QTest::newRow("movie") << u"clip.webm"_s << false << u"movie"_s << QRgb(0xFFDC2626);
        QTest::newRow("page") << u"index.htm"_s << false << u"public"_s << QRgb(0xFF3EABDF);
        QTest::newRow("style") << u"site.css"_s << false << u"palette"_s << QRgb(0xFF3EABDF);
        QTest::newRow("json") << u"data.json"_s << false << u"data_object"_s << QRgb(0xFFD97706);
        QTest::newRow("text") << u"notes.TXT"_s << false << u"description"_s << QRgb(0xFFD97706);
        QTest::newRow("pdf") << u"a.pdf"_s << false << u"picture_as_pdf"_s << QRgb(0xFFDC2626);
        QTest::newRow("tar.gz") << u"site.tar.gz"_s << false << u"folder_zip"_s << QRgb(0xFF607D8B);
        QTest::newRow("font") << u"f.woff2"_s << false << u"text_fields"_s << QRgb(0xFF2D2B55);
        QTest::newRow("no suffix") << u"Makefile"_s << false << u"insert_drive_file"_s << QRgb(0xFF9E9E9E);
        QTest::newRow("suffix only inside") << u"a.json.bak"_s << false << u"insert_drive_file"_s << QRgb(0xFF9E9E9E);
    }
    void icons()
    {
        QFETCH(QString, name);
        QFETCH(bool, isDirectory);
        const DriveFormats::ItemIcon icon = DriveFormats::iconFor(isDirectory, name);
        QTEST(icon.name, "icon");
        QFETCH(QRgb, color);
        // rgba() includes the alpha, so an icon color with a different alpha fails here.
        QCOMPARE(icon.color.rgba(), color);
    }

    // Crumb −1 means the root. Crumb k gives segments 0 to k joined with a leading and trailing
    // "/". Spaces, "#", "%", "+" and non-Latin names come back literally, with no encoding.
    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("crumb");
        QTest::addColumn<QString>("target");
        QTest::newRow("root") << u"/"_s << -1 << u"/"_s;
        QTest::newRow("first of two") << u"/a/b/"_s << 0 << u"/a/"_s;
        QTest::newRow("last of two") << u"/a/b/"_s << 1 << u"/a/b/"_s;
        QTest::newRow("root of deep") << u"/a/b/c/"_s << -1 << u"/"_s;
        QTest::newRow("odd names") << u"/x y/#1/100%/c++/日本/"_s << 3 << u"/x y/#1/100%/c++/"_s;
    }
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(int, crumb);
        // The target is derived from the split segments, so these rows check pathSegments and
        // crumbTarget together.
        QTEST(DriveFormats::crumbTarget(DriveFormats::pathSegments(path), crumb), "target");
    }

    // folderPath adds a trailing "/" only when it is missing. parentFolder drops the last segment
    // and returns no trailing slash, except for a top-level or slash-free name, which gives "/".
    void folderAndParent()
    {
        QCOMPARE(DriveFormats::folderPath(u"/docs"_s), u"/docs/"_s);
        QCOMPARE(DriveFormats::folderPath(u"/docs/"_s), u"/docs/"_s);
        QCOMPARE(DriveFormats::parentFolder(u"/index.html"_s), u"/"_s);
        QCOMPARE(DriveFormats::parentFolder(u"/a/b/c.css"_s), u"/a/b"_s);
        QCOMPARE(DriveFormats::parentFolder(u"/docs/readme.md"_s), u"/docs"_s);
        QCOMPARE(DriveFormats::parentFolder(u"x.txt"_s), u"/"_s);
    }

    // setItems keeps the given order, so rows 0 to 3 are the four items as listed. The folder
    // label supplies the subtitle of folder rows, and "now" is used to format file dates.
    void modelRows()
    {
        DriveItemsModel model;
        model.setFolderLabel(u"Cartella"_s);
        const QDateTime now(QDate(2024, 6, 15), QTime(16, 30), Qt::LocalTime);
        model.setItems({folder(u"/vantry/"_s), file(u"/vantry/README.md"_s, 10), folder(u"/docs/"_s),
                        file(u"/docs/a b.txt"_s, 1536, QDateTime(QDate(2024, 6, 15), QTime(9, 5), Qt::UTC))},
                       now);
        QCOMPARE(model.rowCount(), 4);
        // Shorthand for reading one role of one row.
        auto value = [&](int row, int role) { return model.data(model.index(row), role); };
        // A read-only folder: lock and chevron; a read-only file: lock and no menu.
        QCOMPARE(value(0, DriveItemsModel::BadgeIconRole).toString(), u"lock"_s);
        QCOMPARE(value(0, DriveItemsModel::TrailingIconRole).toString(), u"chevron_right"_s);
        QCOMPARE(value(1, DriveItemsModel::BadgeIconRole).toString(), u"lock"_s);
        QCOMPARE(value(1, DriveItemsModel::TrailingIconRole).toString(), QString());
        QCOMPARE(value(1, DriveItemsModel::HasMenuRole).toBool(), false);
        // A writable folder: chevron, no menu; a writable file: the menu.
        QCOMPARE(value(2, DriveItemsModel::BadgeIconRole).toString(), QString());
        QCOMPARE(value(2, DriveItemsModel::HasMenuRole).toBool(), false);
        QCOMPARE(value(2, DriveItemsModel::SubtitleRole).toString(), u"Cartella"_s);
        QCOMPARE(value(3, DriveItemsModel::HasMenuRole).toBool(), true);
        QCOMPARE(value(3, DriveItemsModel::TrailingIconRole).toString(), u"more_vert"_s);
        // The subtitle is the date, " · ", then the size. 09:05 UTC is on the same day, so only
        // the time is shown, and 1536 bytes gives "1.5 KB".
        QCOMPARE(value(3, DriveItemsModel::SubtitleRole).toString(), u"09:05 · 1.5 KB"_s);
        QCOMPARE(value(3, Qt::DisplayRole).toString(), u"a b.txt"_s);
        QCOMPARE(value(3, Qt::AccessibleTextRole).toString(), u"a b.txt"_s);
        QCOMPARE(value(3, Qt::AccessibleDescriptionRole).toString(), u"09:05 · 1.5 KB"_s);
        QCOMPARE(value(3, DriveItemsModel::IconNameRole).toString(), u"description"_s);
        // The row is found by the item's name, not its full path.
        QCOMPARE(model.rowOfName(u"a b.txt"_s), 3);
        // Row 4 is one past the end: no item, and data returns an invalid QVariant.
        QCOMPARE(model.itemAt(4), nullptr);
        QVERIFY(!value(4, Qt::DisplayRole).isValid());
    }

    // Names are padded to five digits, so their text order matches their numbers, and after
    // sorting row 9999 holds "file-09999.txt". Each file's size is its index.
    void modelHoldsManyRows()
    {
        QList<WebDAVItem> many;
        for (int i = 0; i < 10000; ++i)
            many.append(file(u"/big/file-%1.txt"_s.arg(i, 5, 10, QChar(u'0')), i));
        DriveItemsModel model;
        model.setItems(sortedItems(many));
        QCOMPARE(model.rowCount(), 10000);
        QCOMPARE(model.data(model.index(9999), Qt::DisplayRole).toString(), u"file-09999.txt"_s);
    }
};

// Creates a QCoreApplication rather than a GUI application. The moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestDriveFormats)
#include "tst_drive_formats.moc"
