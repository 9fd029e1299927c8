#pragma once

#include "services/webdav_item.h"
#include "services/webdav_quota.h"
#include "services/zuno_service.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The drive dashboard's texts and figures that need no widgets: sizes, dates, the order of the
// rows, the icon of an entry, the storage strip's figures and the breadcrumb's paths.
namespace DriveFormats {

// "0 B" below 1 byte; else one decimal and a binary unit ("1.5 KB", "1024.0 KB", "100.0 MB").
QString formatBytes(qint64 bytes);

// Today: "09:05"; this year: "5 Mar"; else "5 Mar 2023". The time's own fields are read as they
// stand (a server date stays UTC) and compared with the local date of now.
QString formatDate(const QDateTime &time, const QDateTime &now);

// The lower-cased a against the lower-cased b, code unit by code unit (as a.toLower() against
// b.toLower()), without making either. Names hold no lone surrogates (they come from UTF-8).
int compareLowered(QStringView a, QStringView b);

// What the Drive tab derives from one listing, made once per listing.
struct ListingFacts
{
    QList<int> order;       // the rows, as positions in the listing: folders first, then by the
                            // lower-cased name, code unit by code unit
    bool hasIndex = false;  // an entry is named exactly "index.html"
    qint64 listedBytes = 0; // the sum of the entries' sizes
};
ListingFacts listingFacts(const QList<WebDAVItem> &items);

// listingFacts for a worker thread (a large folder takes longer than a frame to sort). The memory
// it works in is taken when the job is made, on the calling thread: with glibc, what a worker
// takes comes from that thread's own heap, whose free top is never handed back, so each worker
// that had sorted a large folder kept its megabytes.
class ListingFactsJob
{
public:
    explicit ListingFactsJob(QList<WebDAVItem> items);
    ListingFactsJob(ListingFactsJob &&) noexcept;
    ListingFactsJob &operator=(ListingFactsJob &&) noexcept;
    ~ListingFactsJob();

    // Once, on any thread.
    ListingFacts operator()();

private:
    struct Key;
    QList<WebDAVItem> _items;
    std::unique_ptr<Key[]> _keys;
    QList<int> _order;
};

struct ItemIcon
{
    QString name; // a Material icon
    QColor color;
};
ItemIcon iconFor(const WebDAVItem &item);
ItemIcon iconFor(bool isDirectory, QStringView name);

// The plan-size table: storage bytes by plan code.
const QHash<QString, qint64> &planSizes();

struct StorageFigures
{
    qint64 used = 0;
    qint64 total = 0;
    double ratio = 0;     // used / total, at most 1; 0 when total is 0
    bool nearFull = false; // ratio above 0.8
};

// Used bytes from the quota, else the sum of the listed sizes; total from the plan status, else
// the plan-size table's entry for the code, else 104857600.
StorageFigures storageFigures(const std::optional<ZunoPlan> &plan, const std::optional<WebDAVQuota> &quota,
                              const QString &planCode, const QHash<QString, qint64> &sizes, qint64 listedBytes);

// The plan's bytes as the Settings tab shows them: the plan status, else the table, else 0.
qint64 planBytes(const std::optional<ZunoPlan> &plan, const QString &planCode, const QHash<QString, qint64> &sizes);

// The pieces of a folder path between "/", empty ones dropped.
QStringList pathSegments(const QString &path);
// The folder of crumb index (-1: the root): "/" or "/" + the first index + 1 segments + "/".
QString crumbTarget(const QStringList &segments, int index);
// A folder entry's path as the current folder: "/" appended unless it ends with one.
QString folderPath(const QString &path);
// The folder a file is saved into: its path before the last "/", or "/" when that is empty.
QString parentFolder(const QString &filePath);

} // namespace DriveFormats
