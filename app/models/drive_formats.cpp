/*
 * Gives the drive screens their widget-free texts and figures. It formats sizes and dates, and
 * orders a listing with folders first and then by lower-cased name. It also picks an entry's icon
 * by suffix, works out the storage strip from plan and quota, and builds breadcrumb paths.
 * ListingFactsJob holds a listing and a key array taken on the calling thread; its one run fills
 * the keys, sorts them and then lets go of both.
 */
#include "models/drive_formats.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace DriveFormats {

namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

struct IconRow
{
    std::initializer_list<const char16_t *> suffixes;
    const char16_t *icon;
    QRgb color;
};

} // namespace

QString formatBytes(qint64 bytes)
{
    if (bytes < 1)
        return u"0 B"_s;
    // Beyond "TB" the table has no unit; sizes that large go on in the same steps.
    static const std::array<QString, 7> units = {u"B"_s, u"KB"_s, u"MB"_s, u"GB"_s, u"TB"_s, u"PB"_s, u"EB"_s};
    // The unit index is the floor of log base 1024: 1536 bytes gives 1.06, so k = 1 and "1.5 KB";
    // 1048575 gives 1.99999, so k = 1 and "1024.0 KB". The clamp keeps k inside the table.
    const int k = std::clamp(int(std::floor(std::log(double(bytes)) / std::log(1024.0))), 0, int(units.size()) - 1);
    // Dividing by 2^(10k) as a power of two keeps the divisor exact for every k up to 6.
    const double value = double(bytes) / double(qint64(1) << (10 * k));
    return QString::number(value, 'f', 1) + u' ' + units[size_t(k)];
}

QString formatDate(const QDateTime &time, const QDateTime &now)
{
    static const std::array<QString, 12> months = {u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                                   u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
    const QDate date = time.date();
    const QDate today = now.date();
    if (!date.isValid())
        return QString();
    // Only the calendar date is compared, so a time just before midnight yesterday already shows
    // as "23 Mar" and not as a time.
    if (date == today) {
        const QTime t = time.time();
        return u"%1:%2"_s.arg(t.hour(), 2, 10, QChar(u'0')).arg(t.minute(), 2, 10, QChar(u'0'));
    }
    // The day is not padded ("5 Mar"), unlike the hour and minute above ("09:05").
    const QString dayMonth = QString::number(date.day()) + u' ' + months[size_t(date.month() - 1)];
    if (date.year() == today.year())
        return dayMonth;
    return dayMonth + u' ' + QString::number(date.year());
}

namespace {

// The code units of a text's lower case as QString::toLower makes them, one at a time.
class LoweredUnits
{
public:
    explicit LoweredUnits(QStringView text) : _at(text.utf16()), _end(_at + text.size()) {}

    // The next code unit, or -1 after the last (so a text sorts before its longer continuations).
    int next()
    {
        if (_pending) {
            const int unit = _pending;
            _pending = 0;
            return unit;
        }
        if (_at == _end)
            return -1;
        const char16_t unit = *_at++;
        // ASCII is lowered directly, without a Unicode lookup.
        if (unit < 0x80)
            return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
        char32_t point = unit;
        // A surrogate pair is joined into its code point so its lower case is looked up as a
        // whole.
        if (QChar::isHighSurrogate(unit) && _at != _end && QChar::isLowSurrogate(*_at))
            point = QChar::surrogateToUcs4(unit, *_at++);
        // The one code point whose lower case is two: "i" and a combining dot above.
        if (point == 0x130) {
            _pending = 0x307;
            return u'i';
        }
        const char32_t lower = QChar::toLower(point);
        // A lower case outside the basic plane is given out as two units, high then low, as
        // toLower writes it.
        if (QChar::requiresSurrogates(lower)) {
            _pending = QChar::lowSurrogate(lower);
            return QChar::highSurrogate(lower);
        }
        return int(lower);
    }

private:
    const char16_t *_at;
    const char16_t *_end;
    int _pending = 0;
};

} // namespace

int compareLowered(QStringView a, QStringView b)
{
    LoweredUnits x(a);
    LoweredUnits y(b);
    // Both sides advance together; the first unit that differs decides. For "ab" against "Abc",
    // 'a' = 'a' and 'b' = 'b', then -1 meets 'c' and the shorter sorts first.
    for (;;) {
        const int p = x.next();
        const int q = y.next();
        if (p != q)
            return p < q ? -1 : 1;
        // p equals q here, so both ended together and the texts are equal.
        if (p < 0)
            return 0;
    }
}

// A row to sort: the characters of its name sit in the element itself, one pointer away.
struct ListingFactsJob::Key
{
    const char16_t *name;
    qsizetype size;
    int position;
    bool isDirectory;
};

ListingFactsJob::ListingFactsJob(QList<WebDAVItem> items)
    : _items(std::move(items)), _keys(new Key[size_t(_items.size())]) // left uninitialised: not touched here
{
    _order.reserve(_items.size());
}

ListingFactsJob::ListingFactsJob(ListingFactsJob &&) noexcept = default;
ListingFactsJob &ListingFactsJob::operator=(ListingFactsJob &&) noexcept = default;
ListingFactsJob::~ListingFactsJob() = default;

ListingFacts ListingFactsJob::operator()()
{
    ListingFacts facts;
    const QList<WebDAVItem> &items = _items; // shared with the caller: never detached here
    const qsizetype count = items.size();
    for (qsizetype i = 0; i < count; ++i) {
        const WebDAVItem &item = items[i];
        const QStringView name = item.name();
        // The key borrows the name's characters from the item; _items keeps them alive until the
        // sort and the copy of positions are done.
        _keys[size_t(i)] = Key{name.utf16(), name.size(), int(i), item.isDirectory()};
        facts.listedBytes += item.size();
        if (!facts.hasIndex && item.name() == u"index.html")
            facts.hasIndex = true;
    }
    // Folders first, then by the lower-cased name.
    std::sort(_keys.get(), _keys.get() + count, [](const Key &a, const Key &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return compareLowered(QStringView(a.name, a.size), QStringView(b.name, b.size)) < 0;
    });
    // Only the positions leave the sort: row i of the result is the listing's element at order[i].
    for (qsizetype i = 0; i < count; ++i)
        _order.append(_keys[size_t(i)].position);
    facts.order = std::move(_order);
    // The keys and the job's reference to the listing are dropped here, so the job keeps no memory
    // after its run.
    _keys.reset();
    _items = QList<WebDAVItem>();
    return facts;
}

ListingFacts listingFacts(const QList<WebDAVItem> &items)
{
    // The job gets a shared copy of the list and runs at once on this thread.
    return ListingFactsJob(items)();
}

ItemIcon iconFor(const WebDAVItem &item)
{
    return iconFor(item.isDirectory(), item.name());
}

ItemIcon iconFor(bool isDirectory, QStringView name)
{
    if (isDirectory)
        return {u"folder"_s, argb(0xFFFDA401)};
    static const IconRow rows[] = {
        {{u".png", u".jpg", u".jpeg", u".gif", u".webp", u".svg", u".avif"}, u"image", 0xFF16A34A},
        {{u".mp4", u".mov", u".webm", u".avi"}, u"movie", 0xFFDC2626},
        {{u".html", u".htm"}, u"public", 0xFF3EABDF},
        {{u".css"}, u"palette", 0xFF3EABDF},
        {{u".js", u".json"}, u"data_object", 0xFFD97706},
        {{u".md", u".txt"}, u"description", 0xFFD97706},
        {{u".pdf"}, u"picture_as_pdf", 0xFFDC2626},
        {{u".zip", u".gz", u".tar"}, u"folder_zip", 0xFF607D8B},
        {{u".woff", u".woff2", u".ttf", u".otf"}, u"text_fields", 0xFF2D2B55},
    };
    // Rows are tried in order and the first suffix that matches, ignoring case, wins: "Photo.JPG"
    // is an image and "backup.tar.gz" matches ".gz".
    for (const IconRow &row : rows) {
        for (const char16_t *suffix : row.suffixes) {
            if (name.endsWith(QStringView(suffix), Qt::CaseInsensitive))
                return {QStringView(row.icon).toString(), argb(row.color)};
        }
    }
    return {u"insert_drive_file"_s, argb(0xFF9E9E9E)};
}

const QHash<QString, qint64> &planSizes()
{
    // Built once, on first call: every purchasable plan plus the free one, keyed by plan code.
    static const QHash<QString, qint64> table = [] {
        QList<ZunoStoragePlan> plans = ZunoStoragePlans::purchasable();
        plans.append(ZunoStoragePlan::free);
        QHash<QString, qint64> sizes;
        for (const ZunoStoragePlan plan : std::as_const(plans))
            sizes.insert(ZunoStoragePlans::code(plan), ZunoStoragePlans::storageBytes(plan));
        return sizes;
    }();
    return table;
}

StorageFigures storageFigures(const std::optional<ZunoPlan> &plan, const std::optional<WebDAVQuota> &quota,
                              const QString &planCode, const QHash<QString, qint64> &sizes, qint64 listedBytes)
{
    StorageFigures figures;
    // A plan status wins over the code; an unknown code falls back to the free plan's bytes.
    figures.total = plan ? plan->storageBytes : sizes.value(planCode, ZunoStoragePlans::storageBytes(ZunoStoragePlan::free));
    figures.used = quota ? quota->usedBytes() : listedBytes;
    // Example: 90 MB used of 100 MB gives 0.9, which is above 0.8, so nearFull is set; a quota
    // larger than the plan still shows as 1.
    figures.ratio = figures.total != 0 ? double(figures.used) / double(figures.total) : 0.0;
    if (figures.ratio > 1)
        figures.ratio = 1;
    figures.nearFull = figures.ratio > 0.8;
    return figures;
}

qint64 planBytes(const std::optional<ZunoPlan> &plan, const QString &planCode, const QHash<QString, qint64> &sizes)
{
    // Unlike storageFigures, an unknown code gives 0 here, not the free plan's size.
    return plan ? plan->storageBytes : sizes.value(planCode, 0);
}

QStringList pathSegments(const QString &path)
{
    // "/a//b/" gives ["a", "b"]; "/" gives an empty list.
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString crumbTarget(const QStringList &segments, int index)
{
    if (index < 0)
        return u"/"_s;
    // With segments ["a", "b", "c"], index 1 gives "/a/b/".
    return u'/' + segments.mid(0, index + 1).join(u'/') + u'/';
}

QString folderPath(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

QString parentFolder(const QString &filePath)
{
    const qsizetype slash = filePath.lastIndexOf(u'/');
    // "/docs/a.txt" gives "/docs" with no trailing slash; "/a.txt" (slash at 0) and "a.txt" (no
    // slash) both fall through to "/".
    const QString folder = slash > 0 ? filePath.left(slash) : QString();
    return folder.isEmpty() ? u"/"_s : folder;
}

} // namespace DriveFormats
