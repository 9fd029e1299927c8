#include "services/desktop_mount_service.h"
#include "services/api_exception.h"
#include "services/base_api_service.h"
#include "services/desktop_mount_service_p.h"
#include "services/mount_cache.h"
#include "services/mount_platform.h"
#include "services/mount_probe.h"
#include "services/mount_process.h"
#include "services/off_thread.h"
#include "services/rclone_control.h"
#include "services/secure_storage.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString strandedText(const QString &files)
{
    return u"Alcuni file lasciati da un montaggio precedente non sono arrivati al server: "_s + files
           + u". Copiali nel disco per caricarli."_s;
}

QString unusableUserText(const QString &user)
{
    return u"Nome utente WebDAV non utilizzabile nella configurazione di rclone: "_s + shownName(user);
}

QString storageText(const QString &reason)
{
    return u"L'archivio sicuro non risponde, quindi non si sa quali dischi sono ancora montati: "_s + reason;
}

// A value of rclone's configuration file, kept whole: between backticks rclone takes it as it is
// (leading spaces, quotes and comment signs included). None for one it cannot carry.
std::optional<QString> configValue(const QString &text)
{
    for (const QChar c : text) {
        if (c == u'`' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    return u'`' + text + u'`';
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

QString tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 logSize(const QString &logFile)
{
    return QFileInfo(logFile).size();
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

QString DesktopMountService::remoteName(const QString &pageId)
{
    // rclone names the cache folders after the remote: the same whatever the token or the address.
    return u"zuno-"_s + QFileInfo(MountCache::siteFolder(QString(), pageId)).fileName();
}

QString DesktopMountService::configFileFor(const QString &pageId) const
{
    return d->platform->logFolder() + u"/rclone-"_s + remoteName(pageId) + u".conf"_s;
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
        const bool mounted = co_await d->platform->checkMounted(mountPoint);
        if (mounted)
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

void DesktopMountService::_writeConfig(const QString &file, const QString &remote,
                                       const DriveCredentials &credentials, const QString &obscured) const
{
    const std::optional<QString> url = configValue(credentials.url);
    const std::optional<QString> user = configValue(credentials.user);
    const std::optional<QString> pass = configValue(obscured);
    if (!url || !user || !pass)
        throw MountStateError(unusableUserText(credentials.user));
    const QByteArray text = (u'[' + remote + u"]\ntype = webdav\nurl = "_s + *url + u"\nvendor = other\nuser = "_s + *user
                             + u"\npass = "_s + *pass + u'\n')
                                .toUtf8();
    // A new file for the user alone, in the user's own folder: never one that someone else made.
    QFile out(file);
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && out.write(text) == text.size() && out.flush();
    out.close();
    if (!written) {
        QFile::remove(file);
        throw MountFileError(u"Cannot write the file %1"_s.arg(file));
    }
}

QCoro::Task<std::optional<QString>> DesktopMountService::_handOver(QString cacheDir, QString remote) const
{
    std::function<QList<MountCache::Pending>()> handOver = [cacheDir, remote] {
        return MountCache::handOver(cacheDir, remote);
    };
    const QList<MountCache::Pending> left = co_await OffThread::run<QList<MountCache::Pending>>(std::move(handOver));
    if (left.isEmpty())
        co_return std::nullopt;
    co_return strandedText(MountCache::describe(left));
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
    // Without the index no mount of an earlier run can be known: said, rather than taken for none.
    std::optional<QStringList> pageIds;
    QString unread;
    try {
        pageIds = co_await MountRecords::pageIds();
    } catch (const std::exception &e) {
        unread = errorText(e);
    }
    if (!pageIds)
        throw MountStateError(storageText(unread));
    for (const QString &pageId : std::as_const(*pageIds)) {
        if (d->mounts.contains(pageId) || d->starting.contains(pageId))
            continue;
        std::optional<MountRecord> record;
        bool read = false;
        try {
            record = co_await MountRecords::read(pageId);
            read = true;
        } catch (const std::exception &e) {
            unread = errorText(e);
        }
        if (!read)
            throw MountStateError(storageText(unread));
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
        const bool mounted = co_await d->platform->checkMounted(mount.mountPoint);
        if (answers && mounted) {
            mount.pid = *pid;
            mount.started = MountProcess::startTimeOf(*pid).value_or(mount.started);
            d->record(pageId, mount);
            // Its token may have been changed elsewhere meanwhile: such a drive is not usable, so
            // it ends (one that cannot end stays as it is). What it held goes up with the site's
            // next mount, with the new token.
            const bool refused = co_await _refusesToken(pageId, restoreListingBound);
            if (refused) {
                try {
                    co_await _endRecorded(pageId);
                } catch (...) {
                }
            }
            continue;
        }
        // Still serving, but its remote control does not answer: kept, so that an unmount says so.
        if (!pid && mount.pid > 0 && mounted && MountProcess::servesMountPoint(mount.pid, mount.mountPoint, mount.started)) {
            d->record(pageId, mount);
            continue;
        }
        // Gone. What it had not uploaded waits in its cache for the site's next mount.
        if (answers)
            co_await _endProcess(*pid, MountProcess::startTimeOf(*pid).value_or(0), mount.mountPoint);
        else
            co_await _endProcess(mount.pid, mount.started, mount.mountPoint);
        removeEmptyMountPoint(*d->platform, mount.mountPoint);
        co_await MountRecords::remove(pageId);
        d->gone.insert(pageId, mount);
    }
}

QCoro::Task<bool> DesktopMountService::_refusesToken(QString pageId, std::chrono::milliseconds bound)
{
    // rclone answers a listing from its folder cache for minutes: forgotten first, the root is
    // asked of the server. Only what rclone writes from now on counts: an older refusal, or a
    // read-only folder's 403, says nothing of the token now.
    const Mount mount = d->mounts.value(pageId);
    const qint64 since = logSize(mount.logFile);
    co_await mount.control.call(u"vfs/forget"_s);
    const MountProbe::Listing listing = co_await MountProbe::listRoot(mount.mountPoint, bound);
    co_return !listing.listed && !listing.timedOut && logShowsTokenRefused(mount.logFile, since);
}

QCoro::Task<DesktopMountService::Prepared> DesktopMountService::_prepareMountPoint(DriveCredentials credentials)
{
    const QString mountPoint = _mountPointFor(credentials.user);

    // A mount left running by an earlier run of the app: taken over when it serves these very
    // credentials on this mount point, otherwise ended cleanly first.
    const std::optional<MountRecord> stored = co_await MountRecords::read(credentials.pageId);
    if (stored) {
        Mount earlier;
        static_cast<MountRecord &>(earlier) = *stored;
        const bool same = earlier.mountPoint == mountPoint && earlier.url == credentials.url
                          && earlier.tokenHash == tokenHash(credentials.token);
        const std::optional<qint64> pid = co_await earlier.control.pid();
        bool earlierMounted = false;
        if (pid && (earlier.pid == 0 || earlier.pid == *pid) && !earlier.mountPoint.isEmpty())
            earlierMounted = co_await d->platform->checkMounted(earlier.mountPoint);
        if (earlierMounted) {
            earlier.pid = *pid;
            earlier.started = MountProcess::startTimeOf(*pid).value_or(earlier.started);
            if (same)
                co_return Prepared{mountPoint, earlier};
            // Other credentials or another folder now (a new token, a new domain): ended once
            // it has uploaded what it holds.
            std::exception_ptr failure;
            try {
                co_await _stopCleanly(credentials.pageId, earlier, true);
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
            // Answers, but never mounted.
            co_await _endProcess(*pid, MountProcess::startTimeOf(*pid).value_or(0), earlier.mountPoint);
        } else if (MountProcess::canTellMountPoint()
                   && MountProcess::servesMountPoint(earlier.pid, earlier.mountPoint, earlier.started)) {
            // No longer answers: what it holds stays in its cache for the next mount.
            co_await _endProcess(earlier.pid, earlier.started, earlier.mountPoint);
        }
        if (earlier.mountPoint != mountPoint)
            removeEmptyMountPoint(*d->platform, earlier.mountPoint);
        co_await removeRecordQuietly(credentials.pageId);
    }

    const bool taken = co_await d->platform->checkMounted(mountPoint);
    if (taken) {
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
    const QUrl address(credentials.url);
    if (!BaseApiService::isSecureAddress(address))
        throw MountStateError(insecureAddressText(credentials.url));
    // rclone reads an address its own way ("http://0x7f.1/" among them): it gets the one checked.
    credentials.url = address.toString(QUrl::FullyEncoded);
    const QString pageId = credentials.pageId;
    const QString hash = tokenHash(credentials.token);
    // A second call while one starts shares its outcome when it brings the same credentials, and
    // otherwise waits for it and goes on with its own.
    while (d->starting.contains(pageId)) {
        const Starting first = d->starting.value(pageId);
        if (first.url == credentials.url && first.user == credentials.user && first.tokenHash == hash) {
            co_await awaitGate(first.gate);
            co_return MountedDrive{};
        }
        co_await awaitGateQuietly(first.gate);
    }
    if (const auto it = d->mounts.constFind(pageId); it != d->mounts.cend()) {
        if (const std::shared_ptr<MountGate> ending = it->ending)
            co_await awaitGateQuietly(ending);
        const auto again = d->mounts.constFind(pageId);
        // Served and answering with these credentials: nothing to do.
        if (again != d->mounts.cend() && isMountedPage(pageId) && again->tokenHash == hash
            && again->url == credentials.url && again->user == credentials.user)
            co_return MountedDrive{};
    }

    auto gate = std::make_shared<MountGate>();
    d->starting.insert(pageId, Starting{gate, credentials.url, credentials.user, hash});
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
    const QString pageId = credentials.pageId;
    if (!isSafeFolderName(user))
        throw MountStateError(u"Nome utente WebDAV non utilizzabile come nome di cartella: "_s + shownName(user));
    if (!configValue(user))
        throw MountStateError(unusableUserText(user));

    co_await _endRecorded(pageId);
    d->gone.remove(pageId); // what it left goes up with this mount, or this mount's unmount names it
    Prepared prepared = co_await _prepareMountPoint(credentials);
    const QString mountPoint = prepared.mountPoint;
    if (prepared.adopted) {
        d->record(pageId, std::move(*prepared.adopted));
        // Served and answering, but its token may have been changed elsewhere meanwhile.
        const bool refused = co_await _refusesToken(pageId, listingBound);
        if (refused) {
            co_await _endRecorded(pageId);
            throw MountTokenRefused(refusedTokenText(user));
        }
        co_return MountedDrive{};
    }

    const QString remote = remoteName(pageId);
    Mount mount;
    mount.mountPoint = mountPoint;
    mount.user = user;
    mount.url = credentials.url;
    mount.tokenHash = tokenHash(credentials.token);
    mount.control = RcloneControl::create();
    std::optional<QString> rclone;
    QString config;
    QStringList arguments;
    QProcessEnvironment environment;
    std::optional<QString> notice;
    std::exception_ptr early;
    try {
        // The log of an earlier attempt stays: a failure message may name it.
        mount.logFile = logFileFor(user);
        mount.logStart = prepareLog(mount.logFile);
        // One a crash left holds an obscured token: it goes before anything else.
        config = configFileFor(pageId);
        QFile::remove(config);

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
        arguments = QStringList{u"mount"_s, remote + u':', mountPoint, u"--vfs-cache-mode"_s, u"writes"_s,
                                u"--volname"_s, label, u"--devname"_s, label, u"--log-file"_s, mount.logFile,
                                u"--log-level"_s, u"NOTICE"_s};
        // The site's own cache folder, where rclone keeps what it has not uploaded under the
        // remote's name; files of an earlier naming are handed to it first.
        mount.cacheDir = cacheDirFor(pageId);
        notice = co_await _handOver(mount.cacheDir, remote);

        // The remote lives in a configuration file that exists only while rclone starts: its
        // settings given from outside one would name rclone's cache after the token.
        QString obscured = d->obscured.value(mount.tokenHash);
        if (obscured.isEmpty()) {
            obscured = co_await _obscure(*rclone, credentials.token);
            d->obscured.insert(mount.tokenHash, obscured);
        }
        _writeConfig(config, remote, credentials, obscured);
        environment = d->platform->host().environment;
        environment.insert(u"RCLONE_CONFIG"_s, config);
        environment.insert(u"RCLONE_CACHE_DIR"_s, mount.cacheDir);
        mount.control.addTo(environment);

        // Written before rclone starts, so that a crash right after still leaves a way to reach it.
        co_await MountRecords::write(pageId, mount);
    } catch (...) {
        early = std::current_exception();
    }
    if (early) {
        if (!config.isEmpty())
            QFile::remove(config);
        removeEmptyMountPoint(*d->platform, mountPoint);
        std::rethrow_exception(early);
    }

    QString error;
    const std::optional<qint64> pid = MountProcess::startDetached(*rclone, arguments, environment, &error);
    if (!pid) {
        QFile::remove(config);
        co_await removeRecordQuietly(pageId);
        removeEmptyMountPoint(*d->platform, mountPoint);
        throw MountProcessError(error);
    }
    mount.pid = *pid;
    mount.started = MountProcess::startTimeOf(*pid).value_or(0);
    d->record(pageId, mount);
    try {
        co_await MountRecords::write(pageId, mount);
    } catch (...) {
        // The record written before the start still reaches rclone over its control.
    }

    const bool mounted = co_await _waitUntilMounted(mountPoint);
    // rclone has read its configuration once the mount is up; either way the token leaves the disk.
    QFile::remove(config);
    if (!mounted) {
        co_await _endFailedStart(pageId);
        throw MountStateError(u"Il disco non si e` montato. Dettagli in "_s + mount.logFile);
    }
    co_await _checkAnswers(pageId, mountPoint, mount.logFile, mount.logStart);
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
    if (logShowsTokenRefused(logFile, logStart))
        throw MountTokenRefused(refusedTokenText(user));
    throw MountStateError(noAnswerText(logFile));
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
