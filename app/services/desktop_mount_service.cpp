#include "services/desktop_mount_service.h"
#include "services/mount_platform.h"
#include "services/mount_process.h"
#include "services/rclone_control.h"
#include "services/secure_storage.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>

#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto mountPollInterval = 250ms;
constexpr int mountPollCount = 40;
constexpr auto uploadPollInterval = 250ms;
constexpr auto uploadQuietTime = 500ms;
// After a clean stop rclone ends at once; these only bound a process that hangs.
constexpr auto exitWait = 10s;
constexpr auto exitWaitAfterSignal = 5s;

// The outcome of an operation that later callers for the same site wait on.
class Gate : public QObject
{
    Q_OBJECT

public:
    void finish(std::exception_ptr failure = nullptr)
    {
        error = failure;
        done = true;
        Q_EMIT ended();
    }

    bool done = false;
    std::exception_ptr error;

Q_SIGNALS:
    void ended();
};

QCoro::Task<void> awaitGate(std::shared_ptr<Gate> gate)
{
    if (!gate->done)
        co_await qCoro(gate.get(), &Gate::ended);
    if (gate->error)
        std::rethrow_exception(gate->error);
}

QCoro::Task<void> awaitGateQuietly(std::shared_ptr<Gate> gate)
{
    if (!gate->done)
        co_await qCoro(gate.get(), &Gate::ended);
}

QString tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The backend's WebDAV user becomes a folder name and part of a file name: it must name exactly
// one entry inside the folder it is joined to, on Windows as well as on Linux.
bool isSafeFolderName(const QString &user)
{
    if (user.isEmpty() || user == u"." || user == u"..")
        return false;
    for (const QChar c : user) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'/' || c == u'\\' || c == u':')
            return false;
    }
    // Windows drops trailing dots and spaces, so such a name would land on another folder.
    if (user.contains(u".."_s) || user.endsWith(u'.') || user.endsWith(u' '))
        return false;
    // Windows gives these names to devices, with or without an extension.
    static const QStringList reserved = [] {
        QStringList names{u"con"_s, u"prn"_s, u"aux"_s, u"nul"_s, u"conin$"_s, u"conout$"_s};
        for (const QString &digit : {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s,
                                     u"9"_s, u"\u00b9"_s, u"\u00b2"_s, u"\u00b3"_s}) {
            names << u"com"_s + digit << u"lpt"_s + digit;
        }
        return names;
    }();
    const QString stem = user.section(u'.', 0, 0).trimmed().toLower();
    return !reserved.contains(stem);
}

QString shownName(const QString &user)
{
    QString shown = user;
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    }
    return u'"' + shown + u'"';
}

QString stillUploadingText(const QString &logFile)
{
    return u"Alcuni file sono ancora in caricamento: il disco resta montato. Riprova tra poco. Dettagli in "_s + logFile;
}

QString failingUploadsText(const QString &logFile)
{
    return u"Alcuni file non sono ancora stati caricati e per alcuni il server ha risposto con un errore: il disco resta montato. Dettagli in "_s
           + logFile;
}

// rclone notes every upload that failed and will be tried again (a server refusing a file, a
// full drive, no connection); such a file may never go up on its own.
bool logShowsFailedUploads(const QString &logFile)
{
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 tail = 1 << 20;
    if (log.size() > tail)
        log.seek(log.size() - tail);
    return log.readAll().contains("failed to upload");
}

QString foreignMountText(const QString &mountPoint)
{
    return u"La cartella "_s + mountPoint + u" e` gia` montata da un altro programma."_s;
}

QCoro::Task<bool> waitForExit(qint64 pid, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (MountProcess::isRunning(pid)) {
        if (deadline.hasExpired())
            co_return false;
        co_await QCoro::sleepFor(50ms);
    }
    co_return true;
}

QCoro::Task<void> removeQuietly(QString key)
{
    // A record left behind is found stale at the next mount and dropped then.
    try {
        co_await SecureEntry::remove(key);
    } catch (...) {
    }
}

} // namespace

QString toString(MountBlocker blocker)
{
    switch (blocker) {
    case MountBlocker::rcloneMissing:
        return u"MountBlocker.rcloneMissing"_s;
    case MountBlocker::fuseMissing:
        return u"MountBlocker.fuseMissing"_s;
    }
    return {};
}

QString MountStateError::busyText(const QString &mountPoint)
{
    return u"Il disco e` in uso da un altro programma: chiudi i file e le finestre aperti in "_s + mountPoint
           + u" e riprova."_s;
}

// One running mount (the process is found by its id: the app holds no process object for it).
struct DesktopMountService::Mount
{
    qint64 pid = 0;
    QString mountPoint;
    QString logFile;
    RcloneControl control;
    std::shared_ptr<Gate> ending; // while an unmount runs
};

// A mount point ready for a new rclone, or a running mount of an earlier run taken over.
struct DesktopMountService::Prepared
{
    QString mountPoint;
    std::optional<Mount> adopted;
};

struct DesktopMountService::Private
{
    std::unique_ptr<MountPlatform> platform;
    QStringList order; // page ids in the order their mounts were recorded
    QHash<QString, Mount> mounts;
    QHash<QString, std::shared_ptr<Gate>> starting;
    std::chrono::milliseconds uploadWaitLimit = 30s;

    QString logFileFor(const QString &user) const
    {
        return platform->tempFolder() + u"/vantry-zuno-"_s + user + u".log"_s;
    }

    void record(const QString &pageId, Mount mount)
    {
        order.removeAll(pageId);
        order.append(pageId);
        mounts.insert(pageId, std::move(mount));
    }

    void forget(const QString &pageId)
    {
        order.removeAll(pageId);
        mounts.remove(pageId);
    }
};

DesktopMountService &DesktopMountService::instance()
{
    static DesktopMountService service(MountPlatform::forThisSystem());
    return service;
}

DesktopMountService::DesktopMountService(std::unique_ptr<MountPlatform> platform) : d(std::make_unique<Private>())
{
    d->platform = std::move(platform);
}

// Running mounts are left running: they belong to the merchant's session, not to this object.
DesktopMountService::~DesktopMountService() = default;

QString DesktopMountService::obscuredKey(const QString &pageId)
{
    return u"zuno_drive_obscured_"_s + pageId;
}

QString DesktopMountService::mountRecordKey(const QString &pageId)
{
    return u"zuno_mount_"_s + pageId;
}

void DesktopMountService::setUploadWaitLimit(std::chrono::milliseconds limit)
{
    d->uploadWaitLimit = limit;
}

QString DesktopMountService::umbrella()
{
    return MountPlatform::forThisSystem()->umbrella();
}

QString DesktopMountService::umbrellaFolder() const
{
    return d->platform->umbrella();
}


QCoro::Task<std::optional<QString>> DesktopMountService::_rclonePath() const
{
    for (const QString &candidate : d->platform->rcloneCandidates()) {
        if (QFileInfo(candidate).isFile())
            co_return candidate;
    }
    co_return co_await d->platform->lookUpRclone();
}

QList<MountBlocker> DesktopMountService::_blockers(bool hasRclone) const
{
    QList<MountBlocker> found;
    if (!hasRclone)
        found.append(MountBlocker::rcloneMissing);
    if (!d->platform->hasUserFilesystemDriver())
        found.append(MountBlocker::fuseMissing);
    return found;
}

QCoro::Task<QList<MountBlocker>> DesktopMountService::blockers()
{
    const std::optional<QString> rclone = co_await _rclonePath();
    co_return _blockers(rclone.has_value());
}

QCoro::Task<bool> DesktopMountService::_waitUntilMounted(QString mountPoint) const
{
    for (int i = 0; i < mountPollCount; ++i) {
        co_await QCoro::sleepFor(mountPollInterval);
        if (d->platform->isMounted(mountPoint))
            co_return true;
    }
    co_return false;
}

QCoro::Task<QString> DesktopMountService::_obscure(QString rclone, QString token) const
{
    QProcess process;
    process.setProcessEnvironment(d->platform->host().environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    const QStringList arguments{u"obscure"_s, u"-"_s};
    const bool started = co_await startProcess(process, rclone, arguments);
    if (!started)
        throw MountProcessError(process.errorString());
    // The token goes only through the standard input, never on a command line.
    process.write(token.toUtf8() + '\n');
    process.closeWriteChannel();
    co_await qCoro(process).waitForFinished(std::chrono::milliseconds(-1));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw MountStateError(u"rclone non ha potuto offuscare il token"_s);
    co_return output.trimmed();
}

QCoro::Task<QString> DesktopMountService::_obscuredToken(QString rclone, DriveCredentials credentials) const
{
    // rclone obscures differently at every call, and its cache of pending uploads belongs to one
    // exact remote set-up: the same obscured form at every mount lets a mount find what an earlier
    // one (ended hard, or in a crash) left to upload.
    const QString key = obscuredKey(credentials.pageId);
    const QString hash = tokenHash(credentials.token);
    const std::optional<QString> stored = co_await SecureEntry::read(key);
    if (stored) {
        const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
        const QString obscured = json.value(u"obscured"_s).toString();
        if (json.value(u"token"_s).toString() == hash && !obscured.isEmpty())
            co_return obscured;
    }
    const QString obscured = co_await _obscure(rclone, credentials.token);
    const QJsonObject json{{u"token"_s, hash}, {u"obscured"_s, obscured}};
    co_await SecureEntry::write(key, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    co_return obscured;
}

QCoro::Task<DesktopMountService::Prepared> DesktopMountService::_prepareMountPoint(DriveCredentials credentials)
{
    const QString mountPoint = umbrellaFolder() + u'/' + credentials.user;
    const QString recordKey = mountRecordKey(credentials.pageId);

    // A mount left running by an earlier run of the app: taken over when it serves these very
    // credentials on this mount point, otherwise ended cleanly first.
    const std::optional<QString> stored = co_await SecureEntry::read(recordKey);
    if (stored) {
        const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
        Mount earlier;
        earlier.pid = qint64(json.value(u"pid"_s).toDouble());
        earlier.mountPoint = json.value(u"mountPoint"_s).toString();
        earlier.logFile = json.value(u"log"_s).toString();
        earlier.control = RcloneControl::fromJson(json.value(u"control"_s).toObject());
        const bool same = earlier.mountPoint == mountPoint && json.value(u"url"_s).toString() == credentials.url
                          && json.value(u"token"_s).toString() == tokenHash(credentials.token);
        const std::optional<qint64> pid = co_await earlier.control.pid();
        if (pid && (earlier.pid == 0 || earlier.pid == *pid) && !earlier.mountPoint.isEmpty()
            && d->platform->isMounted(earlier.mountPoint)) {
            earlier.pid = *pid;
            if (same)
                co_return Prepared{mountPoint, earlier};
            // Other credentials or another folder now (a new token, a new domain): ended once
            // it has uploaded what it holds.
            std::exception_ptr failure;
            try {
                co_await _stopCleanly(earlier);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                d->record(credentials.pageId, earlier); // still mounted: the merchant can end it later
                std::rethrow_exception(failure);
            }
        } else if (pid) {
            co_await _endProcess(*pid, earlier.mountPoint); // answers, but never mounted
        } else if (MountProcess::canTellMountPoint() && MountProcess::servesMountPoint(earlier.pid, earlier.mountPoint)) {
            // No longer answers: what it holds stays in its cache for the next mount.
            co_await _endProcess(earlier.pid, earlier.mountPoint);
        }
        co_await removeQuietly(recordKey);
    }

    if (d->platform->isMounted(mountPoint)) {
        if (!MountProcess::processesServing(mountPoint).isEmpty())
            throw MountStateError(foreignMountText(mountPoint));
        co_await d->platform->releaseDeadMount(mountPoint);
    }
    co_await d->platform->prepareMountPoint(mountPoint);
    co_return Prepared{mountPoint, std::nullopt};
}

QCoro::Task<MountedDrive> DesktopMountService::mountSite(DriveCredentials credentials)
{
    const QString pageId = credentials.pageId;
    // A second call while the first is still starting shares its outcome.
    if (const std::shared_ptr<Gate> first = d->starting.value(pageId)) {
        co_await awaitGate(first);
        co_return MountedDrive{};
    }
    if (const auto it = d->mounts.constFind(pageId); it != d->mounts.cend()) {
        const std::shared_ptr<Gate> ending = it->ending;
        if (!ending)
            co_return MountedDrive{};
        co_await awaitGateQuietly(ending);
        if (d->mounts.contains(pageId))
            co_return MountedDrive{};
    }

    auto gate = std::make_shared<Gate>();
    d->starting.insert(pageId, gate);
    std::exception_ptr failure;
    try {
        co_await _mountFresh(credentials);
    } catch (...) {
        failure = std::current_exception();
    }
    d->starting.remove(pageId);
    gate->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return MountedDrive{};
}

QCoro::Task<void> DesktopMountService::_mountFresh(DriveCredentials credentials)
{
    const QString user = credentials.user;
    if (!isSafeFolderName(user))
        throw MountStateError(u"Nome utente WebDAV non utilizzabile come nome di cartella: "_s + shownName(user));

    Prepared prepared = co_await _prepareMountPoint(credentials);
    const QString mountPoint = prepared.mountPoint;
    if (prepared.adopted) {
        d->record(credentials.pageId, std::move(*prepared.adopted));
        co_return;
    }

    const QString logFile = d->logFileFor(user);
    if (QFileInfo::exists(logFile))
        QFile::remove(logFile);

    // Looked up once: on Windows the search may run "where".
    const std::optional<QString> rclone = co_await _rclonePath();
    const QList<MountBlocker> found = _blockers(rclone.has_value());
    if (!found.isEmpty()) {
        QStringList texts;
        for (const MountBlocker blocker : found)
            texts.append(toString(blocker));
        throw MountStateError(u"Non si puo` montare: "_s + texts.join(u", "_s));
    }

    const QString label = u"Vantry Zuno \u2014 "_s + user;
    const QStringList arguments{u"mount"_s, u":webdav:"_s, mountPoint, u"--vfs-cache-mode"_s, u"writes"_s,
                                u"--volname"_s, label, u"--devname"_s, label, u"--log-file"_s, logFile,
                                u"--log-level"_s, u"NOTICE"_s};
    const QString obscured = co_await _obscuredToken(*rclone, credentials);

    const RcloneControl control = RcloneControl::create();
    QProcessEnvironment environment = d->platform->host().environment;
    environment.insert(u"RCLONE_CONFIG"_s, d->platform->noConfigFile());
    environment.insert(u"RCLONE_WEBDAV_URL"_s, credentials.url);
    environment.insert(u"RCLONE_WEBDAV_VENDOR"_s, u"other"_s);
    environment.insert(u"RCLONE_WEBDAV_USER"_s, user);
    environment.insert(u"RCLONE_WEBDAV_PASS"_s, obscured);
    control.addTo(environment);

    // Written before rclone starts, so that a crash right after still leaves a way to reach it.
    QJsonObject json{{u"mountPoint"_s, mountPoint}, {u"log"_s, logFile}, {u"url"_s, credentials.url},
                     {u"token"_s, tokenHash(credentials.token)}, {u"pid"_s, 0}, {u"control"_s, control.toJson()}};
    const QString recordKey = mountRecordKey(credentials.pageId);
    co_await SecureEntry::write(recordKey, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));

    QString error;
    const std::optional<qint64> pid = MountProcess::startDetached(*rclone, arguments, environment, &error);
    if (!pid) {
        co_await removeQuietly(recordKey);
        throw MountProcessError(error);
    }
    Mount mount;
    mount.pid = *pid;
    mount.mountPoint = mountPoint;
    mount.logFile = logFile;
    mount.control = control;
    d->record(credentials.pageId, mount);
    json.insert(u"pid"_s, double(*pid));
    try {
        co_await SecureEntry::write(recordKey, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    } catch (...) {
        // The record written before the start still reaches rclone over its control.
    }

    const bool mounted = co_await _waitUntilMounted(mountPoint);
    if (mounted)
        co_return;
    co_await _endFailedStart(credentials.pageId);
    throw MountStateError(u"Il disco non si e` montato. Dettagli in "_s + logFile);
}

QCoro::Task<void> DesktopMountService::_endProcess(qint64 pid, QString mountPoint)
{
    if (MountProcess::servesMountPoint(pid, mountPoint)) {
        MountProcess::terminate(pid);
        const bool ended = co_await waitForExit(pid, exitWaitAfterSignal);
        if (!ended && MountProcess::servesMountPoint(pid, mountPoint)) {
            MountProcess::kill(pid);
            co_await waitForExit(pid, exitWaitAfterSignal);
        }
    }
    co_await d->platform->releaseDeadMount(mountPoint);
}

QCoro::Task<void> DesktopMountService::_endFailedStart(QString pageId)
{
    // Nothing was mounted, so nothing can be waiting for an upload.
    const auto it = d->mounts.constFind(pageId);
    if (it == d->mounts.cend())
        co_return;
    const Mount mount = *it;
    d->forget(pageId);
    co_await _endProcess(mount.pid, mount.mountPoint);
    co_await removeQuietly(mountRecordKey(pageId));
}

QCoro::Task<void> DesktopMountService::_stopCleanly(Mount mount)
{
    // 1. rclone uploads a closed file only after its write-back delay; ending it before then
    //    would leave the file in its cache alone. Wait until nothing is queued or uploading, and
    //    stays so for a moment: the kernel hands rclone a file's close a little after the program
    //    closed it, and only then is the upload queued.
    const QDeadlineTimer deadline(d->uploadWaitLimit);
    std::optional<QDeadlineTimer> quiet;
    for (;;) {
        const std::optional<int> pending = co_await mount.control.pendingUploads();
        if (pending && *pending == 0) {
            if (!quiet)
                quiet = QDeadlineTimer(uploadQuietTime);
            else if (quiet->hasExpired())
                break;
        } else {
            quiet.reset();
            if (!pending && !MountProcess::isRunning(mount.pid))
                break; // ended already: what it held stays in its cache for the next mount
            if (deadline.hasExpired()) {
                throw MountStateError(logShowsFailedUploads(mount.logFile) ? failingUploadsText(mount.logFile)
                                                                           : stillUploadingText(mount.logFile));
            }
        }
        co_await QCoro::sleepFor(uploadPollInterval);
    }

    // 2. A clean stop; a program still inside the mount keeps it, and the mount stays as it is.
    if (MountProcess::isRunning(mount.pid)) {
        const MountStop stop = co_await d->platform->stop(mount.mountPoint, mount.control);
        if (stop == MountStop::busy)
            throw MountStateError(MountStateError::busyText(mount.mountPoint));
        const bool ended = co_await waitForExit(mount.pid, exitWait);
        if (!ended)
            co_await _endProcess(mount.pid, mount.mountPoint);
    }
    co_await d->platform->releaseDeadMount(mount.mountPoint);
}

QCoro::Task<void> DesktopMountService::unmountSite(QString pageId)
{
    const auto it = d->mounts.find(pageId);
    if (it == d->mounts.end())
        co_return;
    if (const std::shared_ptr<Gate> ending = it->ending) {
        co_await awaitGate(ending);
        co_return;
    }
    auto gate = std::make_shared<Gate>();
    it->ending = gate;
    const Mount mount = *it;
    std::exception_ptr failure;
    try {
        co_await _stopCleanly(mount);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Still mounted: the record stays for a later try.
        if (const auto again = d->mounts.find(pageId); again != d->mounts.end())
            again->ending.reset();
        gate->finish(failure);
        std::rethrow_exception(failure);
    }
    d->forget(pageId);
    co_await removeQuietly(mountRecordKey(pageId));
    gate->finish();
}

QCoro::Task<void> DesktopMountService::unmountAll()
{
    // A mount still starting is let to come up (or fail) first, so that none outlives a sign-out.
    const QList<std::shared_ptr<Gate>> starting = d->starting.values();
    for (const std::shared_ptr<Gate> &gate : starting)
        co_await awaitGateQuietly(gate);

    const QStringList pageIds = d->order;
    QStringList failures;
    for (const QString &pageId : pageIds) {
        try {
            co_await unmountSite(pageId);
        } catch (const MountStateError &e) {
            failures.append(e.detail());
        } catch (const std::exception &e) {
            failures.append(QString::fromUtf8(e.what()));
        }
    }
    if (!failures.isEmpty())
        throw MountStateError(failures.join(u'\n'));
}

bool DesktopMountService::isMountedPage(const QString &pageId) const
{
    return d->mounts.contains(pageId);
}

std::optional<QString> DesktopMountService::localPathFor(const QString &pageId) const
{
    const auto it = d->mounts.constFind(pageId);
    if (it == d->mounts.cend())
        return std::nullopt;
    return it->mountPoint;
}

QCoro::Task<void> DesktopMountService::revealInFileManager(QString pageId)
{
    const std::optional<QString> mountPoint = localPathFor(pageId);
    if (!mountPoint)
        co_return;
    co_await d->platform->reveal(*mountPoint);
}

#include "desktop_mount_service.moc"
