#include "services/desktop_mount_service.h"
#include "services/base_api_service.h"
#include "services/desktop_mount_service_p.h"
#include "services/mount_cache.h"
#include "services/mount_platform.h"
#include "services/mount_probe.h"
#include "services/mount_process.h"
#include "services/rclone_control.h"
#include "services/secure_storage.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto mountPollInterval = 250ms;
constexpr int mountPollCount = 40;
// A listing through a fresh mount asks the server; rclone retries one that gets no connection.
constexpr auto listingBound = 20s;
// At start the site list waits for what the earlier mounts answer: a slow one counts as working.
constexpr auto restoreListingBound = 5s;
// rclone appends to its log; an old one this long is cut to its newest part at the next start.
constexpr qint64 logKeep = 1 << 20;
constexpr qint64 logLimit = 4 << 20;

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

QString foreignMountText(const QString &mountPoint)
{
    return u"La cartella "_s + mountPoint + u" e` gia` montata da un altro programma."_s;
}

QString insecureAddressText(const QString &url)
{
    return u"Il disco si monta solo da un indirizzo https (http solo verso questo computer), perche` il token "
           "viaggia con ogni richiesta: "_s
           + BaseApiService::withoutQuery(QUrl(url));
}

QString refusedTokenText(const QString &user)
{
    return u"Il server ha rifiutato il token del disco di "_s + user + u": serve un nuovo token."_s;
}

QString noAnswerText(const QString &logFile)
{
    return u"Il disco non risponde: il server non e` raggiungibile, quindi il disco non e` stato montato. Dettagli in "_s
           + logFile;
}

QString carriedOverText(const QString &files)
{
    return u"Alcuni file lasciati da un montaggio precedente non sono arrivati al server: "_s + files
           + u". Copiali nel disco per caricarli."_s;
}

// rclone writes the server's refusal of a listing into its log at the level NOTICE and above.
bool logShowsRefusal(const QString &logFile, qint64 start)
{
    const QByteArray tail = logSince(logFile, start);
    return tail.contains("401 Unauthorized") || tail.contains("403 Forbidden");
}

// The log's size now, after cutting an old one that has grown long down to its newest part.
qint64 prepareLog(const QString &logFile)
{
    QFile log(logFile);
    if (!log.exists())
        return 0;
    if (log.size() <= logLimit || !log.open(QIODevice::ReadOnly))
        return log.size();
    log.seek(log.size() - logKeep);
    const QByteArray kept = log.readAll();
    log.close();
    QSaveFile cut(logFile);
    if (cut.open(QIODevice::WriteOnly) && cut.write(kept) == kept.size())
        cut.commit();
    return QFileInfo(logFile).size();
}

} // namespace

QCoro::Task<void> awaitGate(std::shared_ptr<MountGate> gate)
{
    if (!gate->done)
        co_await qCoro(gate.get(), &MountGate::ended);
    if (gate->error)
        std::rethrow_exception(gate->error);
}

QCoro::Task<void> awaitGateQuietly(std::shared_ptr<MountGate> gate)
{
    if (!gate->done)
        co_await qCoro(gate.get(), &MountGate::ended);
}

QByteArray logSince(const QString &logFile, qint64 start)
{
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const qint64 from = qMax(start <= log.size() ? start : 0, log.size() - logKeep);
    log.seek(from);
    return log.readAll();
}

bool logShowsTokenRefused(const QString &logFile, qint64 start)
{
    // A read-only folder answers 403; only the token's refusal answers 401.
    return logSince(logFile, start).contains("401 Unauthorized");
}

bool logShowsFailedUploads(const QString &logFile, qint64 start)
{
    // rclone notes every upload that failed and will be tried again (a server refusing a file, a
    // full drive, no connection); such a file may never go up on its own.
    return logSince(logFile, start).contains("failed to upload");
}

void removeEmptyMountPoint(const MountPlatform &platform, const QString &mountPoint)
{
    // A plain folder left where the agent prompt points would take files that never upload. On
    // Linux a folder still mounted on is left alone; on Windows the mount is the folder, which
    // WinFsp takes away with it, so one still there is a leftover.
    if (!platform.refusesBusyUnmount() || !platform.isMounted(mountPoint))
        QDir().rmdir(mountPoint);
}

QCoro::Task<void> removeRecordQuietly(QString pageId)
{
    try {
        co_await MountRecords::remove(pageId);
    } catch (...) {
    }
}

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

QString MountStateError::notEmptyText(const QString &mountPoint)
{
    return u"La cartella "_s + mountPoint
           + u" contiene gia` dei file, quindi il disco non si puo` montare li`: sposta altrove quei file (o "
             "cancellali) e riprova."_s;
}

// A mount point ready for a new rclone, or a running mount of an earlier run taken over.
struct DesktopMountService::Prepared
{
    QString mountPoint;
    std::optional<Mount> adopted;
};

QProcessEnvironment DesktopMountService::Private::remoteEnvironment(const MountRecord &mount) const
{
    QProcessEnvironment environment = platform->host().environment;
    environment.insert(u"RCLONE_CONFIG"_s, platform->noConfigFile());
    environment.insert(u"RCLONE_WEBDAV_URL"_s, mount.url);
    environment.insert(u"RCLONE_WEBDAV_VENDOR"_s, u"other"_s);
    environment.insert(u"RCLONE_WEBDAV_USER"_s, mount.user);
    environment.insert(u"RCLONE_WEBDAV_PASS"_s, mount.obscured);
    return environment;
}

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
    return MountRecords::recordKey(pageId);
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

QString DesktopMountService::logFileFor(const QString &user) const
{
    return d->platform->logFolder() + u"/vantry-zuno-"_s + user + u".log"_s;
}

QString DesktopMountService::cacheDirFor(const QString &pageId) const
{
    return MountCache::siteFolder(d->platform->cacheFolder(), pageId);
}

QString DesktopMountService::_mountPointFor(const QString &user) const
{
    // As the kernel names it: a HOME reached through a symbolic link is listed in the mount table
    // by its real path.
    const QString folder = umbrellaFolder();
    const QString real = QFileInfo(folder).canonicalFilePath();
    return (real.isEmpty() ? folder : real) + u'/' + user;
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

QCoro::Task<void> DesktopMountService::restore()
{
    // One run at a time; a caller that comes while one runs takes its outcome.
    if (d->restoring) {
        co_await awaitGate(d->restoring);
        co_return;
    }
    auto gate = std::make_shared<MountGate>();
    d->restoring = gate;
    std::exception_ptr failure;
    try {
        co_await _restoreOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    d->restoring.reset();
    gate->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> DesktopMountService::_restoreOnce()
{
    const QStringList pageIds = co_await MountRecords::pageIds();
    for (const QString &pageId : pageIds) {
        if (d->mounts.contains(pageId) || d->starting.contains(pageId) || d->gone.contains(pageId))
            continue;
        const std::optional<MountRecord> record = co_await MountRecords::read(pageId);
        if (!record || record->mountPoint.isEmpty()) {
            co_await MountRecords::remove(pageId);
            continue;
        }
        Mount mount;
        static_cast<MountRecord &>(mount) = *record;
        const std::optional<qint64> pid = co_await mount.control.pid();
        const bool answers = pid && (mount.pid == 0 || mount.pid == *pid);
        // Mounted in the meantime by this run, or ended by it: nothing more to learn.
        if (d->mounts.contains(pageId) || d->starting.contains(pageId))
            continue;
        if (answers && d->platform->isMounted(mount.mountPoint)) {
            mount.pid = *pid;
            d->record(pageId, mount);
            // Its token may have been changed elsewhere meanwhile: such a drive is not usable, so
            // it ends (one that cannot end stays as it is).
            const bool refused = co_await _refusesToken(pageId, restoreListingBound);
            if (refused) {
                try {
                    co_await _endRecorded(pageId);
                } catch (...) {
                }
                if (!d->mounts.contains(pageId))
                    co_await _keepWhatItLeft(pageId, mount);
            }
            continue;
        }
        // Still serving, but its remote control does not answer: kept, so that an unmount says so.
        if (!pid && mount.pid > 0 && MountProcess::servesMountPoint(mount.pid, mount.mountPoint)
            && d->platform->isMounted(mount.mountPoint)) {
            d->record(pageId, mount);
            continue;
        }
        // Gone. What it had not uploaded goes up at the sign-out or with the site's next mount;
        // its record stays until then, so that a later run knows of it as well.
        co_await _endProcess(answers ? *pid : mount.pid, mount.mountPoint);
        removeEmptyMountPoint(*d->platform, mount.mountPoint);
        const bool kept = co_await _keepWhatItLeft(pageId, mount);
        if (!kept)
            co_await MountRecords::remove(pageId);
    }
}

QCoro::Task<bool> DesktopMountService::_keepWhatItLeft(QString pageId, Mount mount)
{
    // Its record stays (or comes back), so that a later run knows of these files too.
    if (mount.cacheDir.isEmpty() || MountCache::pendingFiles(mount.cacheDir).isEmpty())
        co_return false;
    d->gone.insert(pageId, mount);
    try {
        co_await MountRecords::write(pageId, mount);
    } catch (...) {
    }
    co_return true;
}

QCoro::Task<bool> DesktopMountService::_refusesToken(QString pageId, std::chrono::milliseconds bound)
{
    // rclone answers a listing from its folder cache for minutes: forgotten first, the root is
    // asked of the server.
    const Mount mount = d->mounts.value(pageId);
    co_await mount.control.call(u"vfs/forget"_s);
    const MountProbe::Listing listing = co_await MountProbe::listRoot(mount.mountPoint, bound);
    co_return !listing.listed && !listing.timedOut && logShowsRefusal(mount.logFile, mount.logStart);
}

QCoro::Task<DesktopMountService::Prepared> DesktopMountService::_prepareMountPoint(DriveCredentials credentials)
{
    const QString mountPoint = _mountPointFor(credentials.user);

    // A mount left running by an earlier run of the app: taken over when it serves these very
    // credentials on this mount point, otherwise ended cleanly first.
    const std::optional<MountRecord> stored = co_await MountRecords::read(credentials.pageId);
    if (stored) {
        // Whatever its cache holds is this mount's to upload now.
        d->gone.remove(credentials.pageId);
        Mount earlier;
        static_cast<MountRecord &>(earlier) = *stored;
        const bool same = earlier.mountPoint == mountPoint && earlier.url == credentials.url
                          && earlier.tokenHash == tokenHash(credentials.token);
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
                co_await _stopCleanly(earlier, true);
            } catch (const MountEndedWithPending &) {
                // Ended; what stayed in the cache goes up with the mount below.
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
        if (earlier.mountPoint != mountPoint)
            removeEmptyMountPoint(*d->platform, earlier.mountPoint);
        co_await removeRecordQuietly(credentials.pageId);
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
    // Before anything is made or started: the token must not reach the address in clear.
    if (!BaseApiService::isSecureAddress(QUrl(credentials.url)))
        throw MountStateError(insecureAddressText(credentials.url));
    const QString pageId = credentials.pageId;
    // A second call while the first is still starting shares its outcome.
    if (const std::shared_ptr<MountGate> first = d->starting.value(pageId)) {
        co_await awaitGate(first);
        co_return MountedDrive{};
    }
    if (const auto it = d->mounts.constFind(pageId); it != d->mounts.cend()) {
        if (const std::shared_ptr<MountGate> ending = it->ending)
            co_await awaitGateQuietly(ending);
        const auto again = d->mounts.constFind(pageId);
        // Served and answering with these credentials: nothing to do.
        if (again != d->mounts.cend() && isMountedPage(pageId) && again->tokenHash == tokenHash(credentials.token)
            && again->url == credentials.url && again->user == credentials.user)
            co_return MountedDrive{};
    }

    auto gate = std::make_shared<MountGate>();
    d->starting.insert(pageId, gate);
    std::exception_ptr failure;
    MountedDrive drive;
    try {
        drive = co_await _mountFresh(credentials);
    } catch (...) {
        failure = std::current_exception();
    }
    d->starting.remove(pageId);
    gate->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
    co_return drive;
}

QCoro::Task<void> DesktopMountService::_endRecorded(QString pageId)
{
    // A mount recorded in this run that is dead (its rclone killed: the kernel answers "Transport
    // endpoint is not connected"), serves other credentials or a refused token gives way to the
    // new one.
    try {
        co_await _unmount(pageId, true);
    } catch (const MountEndedWithPending &) {
        // Ended; what stayed in the cache goes up with the new mount.
    }
}

QCoro::Task<MountedDrive> DesktopMountService::_mountFresh(DriveCredentials credentials)
{
    const QString user = credentials.user;
    if (!isSafeFolderName(user))
        throw MountStateError(u"Nome utente WebDAV non utilizzabile come nome di cartella: "_s + shownName(user));

    co_await _endRecorded(credentials.pageId);
    Prepared prepared = co_await _prepareMountPoint(credentials);
    const QString mountPoint = prepared.mountPoint;
    if (prepared.adopted) {
        d->record(credentials.pageId, std::move(*prepared.adopted));
        // Served and answering, but its token may have been changed elsewhere meanwhile.
        const bool refused = co_await _refusesToken(credentials.pageId, listingBound);
        if (refused) {
            const Mount taken = d->mounts.value(credentials.pageId);
            co_await _endRecorded(credentials.pageId);
            co_await _keepWhatItLeft(credentials.pageId, taken);
            throw MountTokenRefused(refusedTokenText(user));
        }
        co_return MountedDrive{};
    }

    Mount mount;
    mount.mountPoint = mountPoint;
    mount.user = user;
    mount.url = credentials.url;
    mount.tokenHash = tokenHash(credentials.token);
    mount.control = RcloneControl::create();
    std::optional<QString> rclone;
    QStringList arguments;
    QProcessEnvironment environment;
    std::exception_ptr early;
    try {
        // The log of an earlier attempt stays: a failure message may name it.
        mount.logFile = logFileFor(user);
        mount.logStart = prepareLog(mount.logFile);

        // Looked up once: on Windows the search may run "where".
        rclone = co_await _rclonePath();
        const QList<MountBlocker> found = _blockers(rclone.has_value());
        if (!found.isEmpty()) {
            QStringList texts;
            for (const MountBlocker blocker : found)
                texts.append(toString(blocker));
            throw MountStateError(u"Non si puo` montare: "_s + texts.join(u", "_s));
        }

        const QString label = u"Vantry Zuno \u2014 "_s + user;
        arguments = QStringList{u"mount"_s, u":webdav:"_s, mountPoint, u"--vfs-cache-mode"_s, u"writes"_s,
                                u"--volname"_s, label, u"--devname"_s, label, u"--log-file"_s, mount.logFile,
                                u"--log-level"_s, u"NOTICE"_s};
        mount.obscured = co_await _obscuredToken(*rclone, credentials);
        mount.cacheDir = cacheDirFor(credentials.pageId);

        // The site's own cache folder, so that what a mount leaves there is found whatever the token.
        environment = d->remoteEnvironment(mount);
        environment.insert(u"RCLONE_CACHE_DIR"_s, mount.cacheDir);
        mount.control.addTo(environment);

        // Written before rclone starts, so that a crash right after still leaves a way to reach it.
        co_await MountRecords::write(credentials.pageId, mount);
    } catch (...) {
        early = std::current_exception();
    }
    if (early) {
        removeEmptyMountPoint(*d->platform, mountPoint);
        std::rethrow_exception(early);
    }

    QString error;
    const std::optional<qint64> pid = MountProcess::startDetached(*rclone, arguments, environment, &error);
    if (!pid) {
        co_await removeRecordQuietly(credentials.pageId);
        removeEmptyMountPoint(*d->platform, mountPoint);
        throw MountProcessError(error);
    }
    mount.pid = *pid;
    d->record(credentials.pageId, mount);
    try {
        co_await MountRecords::write(credentials.pageId, mount);
    } catch (...) {
        // The record written before the start still reaches rclone over its control.
    }

    const bool mounted = co_await _waitUntilMounted(mountPoint);
    if (!mounted) {
        co_await _endFailedStart(credentials.pageId);
        throw MountStateError(u"Il disco non si e` montato. Dettagli in "_s + mount.logFile);
    }
    co_await _checkAnswers(credentials.pageId, mountPoint, mount.logFile, mount.logStart);
    const std::optional<QString> notice = co_await _carryOver(mount);
    co_return MountedDrive{notice};
}

QCoro::Task<void> DesktopMountService::_checkAnswers(QString pageId, QString mountPoint, QString logFile,
                                                    qint64 logStart)
{
    // A mount that cannot reach its server comes up all the same: only a listing through it shows
    // that the drive works.
    const MountProbe::Listing listing = co_await MountProbe::listRoot(mountPoint, listingBound);
    if (listing.listed)
        co_return;
    const QString user = d->mounts.value(pageId).user;
    co_await _endFailedStart(pageId);
    if (logShowsRefusal(logFile, logStart))
        throw MountTokenRefused(refusedTokenText(user));
    throw MountStateError(noAnswerText(logFile));
}

QCoro::Task<std::optional<QString>> DesktopMountService::_carryOver(Mount mount)
{
    // Files that a mount with other credentials left in the site's cache: this mount's rclone
    // never looks at them, so they go up now with the credentials of this one.
    const std::optional<RcloneControl::CacheStats> stats = co_await mount.control.cacheStats();
    if (!stats || stats->metaFolder.isEmpty())
        co_return std::nullopt; // this mount's own cache folder unknown: nothing is touched
    const QList<MountCache::Pending> pending = MountCache::pendingFiles(mount.cacheDir, stats->metaFolder);
    if (pending.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> rclone = co_await _rclonePath();
    if (!rclone)
        co_return carriedOverText(MountCache::describe(pending));
    const QList<MountCache::Pending> left =
        co_await MountCache::upload(*rclone, d->remoteEnvironment(mount), pending, mount.logFile);
    // The mount lists its folders afresh, so that the files just uploaded show.
    co_await mount.control.call(u"vfs/forget"_s);
    if (left.isEmpty())
        co_return std::nullopt;
    co_return carriedOverText(MountCache::describe(left));
}

bool DesktopMountService::isMountedPage(const QString &pageId) const
{
    const auto it = d->mounts.constFind(pageId);
    return it != d->mounts.cend() && MountProcess::isRunning(it->pid);
}

std::optional<QString> DesktopMountService::localPathFor(const QString &pageId) const
{
    if (!isMountedPage(pageId))
        return std::nullopt;
    return d->mounts.value(pageId).mountPoint;
}

QCoro::Task<void> DesktopMountService::revealInFileManager(QString pageId)
{
    const std::optional<QString> mountPoint = localPathFor(pageId);
    if (!mountPoint)
        co_return;
    co_await d->platform->reveal(*mountPoint);
}
