/*
 * Keeps each mount record as a compact JSON secure entry under its page's key, with a JSON array
 * of page ids beside them since the storage cannot list keys. Writing or removing a record touches
 * its own entry first, then takes a process-wide turn before reading, editing and rewriting the
 * index, so two updates in one run never interleave. The turn is a flag and a signal on one
 * QObject; a HeldTurn gives it back when the coroutine leaves its scope.
 */
#include "services/mount_records.h"
#include "services/secure_storage.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>

using namespace Qt::StringLiterals;

namespace {

// Index updates run one after the other, each reading what the one before wrote, so that two
// mounts recorded at the same time both stay in the index.
class IndexTurn : public QObject
{
    Q_OBJECT

public:
    static IndexTurn &instance()
    {
        static IndexTurn turn;
        return turn;
    }

    bool busy = false;

    void release()
    {
        busy = false;
        // Every waiter resumes; the first sets busy again, and the rest see it and wait once more.
        Q_EMIT released();
    }

Q_SIGNALS:
    void released();
};

struct HeldTurn
{
    // Gives the turn back however the coroutine leaves: a co_return, the end, or an exception.
    ~HeldTurn() { IndexTurn::instance().release(); }
};

QCoro::Task<void> takeTurn()
{
    IndexTurn &turn = IndexTurn::instance();
    // A loop, not a single wait: another waiter may take the turn between the signal and this
    // resume.
    while (turn.busy)
        co_await qCoro(&turn, &IndexTurn::released);
    turn.busy = true;
}

QString compact(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QStringList parseIndex(const std::optional<QString> &stored)
{
    QStringList ids;
    if (!stored)
        return ids;
    // Damaged text or a non-array reads as an empty array, so a bad index is no ids; empty and
    // repeated ids are dropped, keeping first order.
    for (const QJsonValue &value : QJsonDocument::fromJson(stored->toUtf8()).array()) {
        const QString id = value.toString();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QCoro::Task<void> writeIndex(QStringList ids)
{
    // No ids removes the entry instead of storing "[]".
    if (ids.isEmpty()) {
        co_await SecureEntry::remove(MountRecords::indexKey());
        co_return;
    }
    co_await SecureEntry::write(MountRecords::indexKey(), compact(QJsonDocument(QJsonArray::fromStringList(ids))));
}

} // namespace

QJsonObject MountRecord::toJson() const
{
    // pid and logStart are kept as JSON numbers, exact up to 2^53.
    return {{u"pid"_s, double(pid)},       {u"started"_s, QString::number(started)}, {u"mountPoint"_s, mountPoint},
            {u"user"_s, user},             {u"url"_s, url},                  {u"token"_s, tokenHash},
            {u"cache"_s, cacheDir},        {u"log"_s, logFile},              {u"logStart"_s, double(logStart)},
            {u"control"_s, control.toJson()}};
}

MountRecord MountRecord::fromJson(const QJsonObject &json)
{
    MountRecord record;
    record.pid = qint64(json.value(u"pid"_s).toDouble());
    // As text: a Windows creation time does not fit a double.
    record.started = json.value(u"started"_s).toString().toLongLong();
    record.mountPoint = json.value(u"mountPoint"_s).toString();
    record.user = json.value(u"user"_s).toString();
    record.url = json.value(u"url"_s).toString();
    record.tokenHash = json.value(u"token"_s).toString();
    record.cacheDir = json.value(u"cache"_s).toString();
    record.logFile = json.value(u"log"_s).toString();
    record.logStart = qint64(json.value(u"logStart"_s).toDouble());
    record.control = RcloneControl::fromJson(json.value(u"control"_s).toObject());
    return record;
}

namespace MountRecords {

QString recordKey(const QString &pageId)
{
    return u"zuno_mount_"_s + pageId;
}

QString indexKey()
{
    return u"zuno_mount_index"_s;
}

QCoro::Task<std::optional<MountRecord>> read(QString pageId)
{
    const std::optional<QString> stored = co_await SecureEntry::read(recordKey(pageId));
    if (!stored)
        co_return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(stored->toUtf8());
    // Text that is not a JSON object, damaged text included, reads as no record rather than an
    // error.
    if (!json.isObject())
        co_return std::nullopt;
    co_return MountRecord::fromJson(json.object());
}

QCoro::Task<void> write(QString pageId, MountRecord record)
{
    co_await SecureEntry::write(recordKey(pageId), compact(QJsonDocument(record.toJson())));
    // Only the shared index needs the turn: each page's record has a key of its own.
    co_await takeTurn();
    const HeldTurn held;
    QStringList ids = co_await pageIds();
    // A page already listed keeps its place; its record was still overwritten above.
    if (ids.contains(pageId))
        co_return;
    ids.append(pageId);
    co_await writeIndex(ids);
}

QCoro::Task<void> remove(QString pageId)
{
    co_await SecureEntry::remove(recordKey(pageId));
    co_await takeTurn();
    const HeldTurn held;
    QStringList ids = co_await pageIds();
    // Nothing to rewrite when the id was not listed; its record entry is gone regardless.
    if (ids.removeAll(pageId) == 0)
        co_return;
    co_await writeIndex(ids);
}

QCoro::Task<QStringList> pageIds()
{
    const std::optional<QString> stored = co_await SecureEntry::read(indexKey());
    co_return parseIndex(stored);
}

} // namespace MountRecords

#include "mount_records.moc"
