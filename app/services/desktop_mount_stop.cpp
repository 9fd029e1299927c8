// The mount manager's way out: the no-loss wait, the clean stop, what rclone still held when it
// ended, unmounting one site or all, ending one that does not answer, and a change of a site's
// credentials around its mount.

#include "services/cloud_drive_service.h"
#include "services/desktop_mount_service.h"
#include "services/desktop_mount_service_p.h"
#include "services/mount_cache.h"
#include "services/mount_process.h"
#include "services/off_thread.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto uploadPollInterval = 250ms;
constexpr auto uploadQuietTime = 500ms;
// A remote control that has not answered for this long is reported as silent.
constexpr auto controlSilenceLimit = 10s;
// After a clean stop rclone ends at once; these only bound a process that hangs.
constexpr auto exitWait = 10s;
constexpr auto exitWaitAfterSignal = 5s;

} // namespace

namespace MountTexts {

QString stillUploading(const QString &logFile)
{
    return u"Alcuni file sono ancora in caricamento: il disco resta montato. Riprova tra poco. Dettagli in "_s + logFile;
}

QString failingUploads(const QString &logFile)
{
    return u"Alcuni file non sono ancora stati caricati e per alcuni il server ha risposto con un errore: il disco resta montato. Dettagli in "_s
           + logFile;
}

QString controlSilent(const QString &logFile)
{
    return u"rclone e` in esecuzione ma non risponde al suo controllo remoto, quindi non si sa se ha caricato "
           "tutti i file: il disco resta montato. Dettagli in "_s
           + logFile;
}

QString tokenRefusedWhileMounted(const QString &user, const QString &logFile)
{
    return u"Il server non accetta piu` il token del disco di "_s + user
           + u", quindi rclone non puo` caricare i file che attendono: il disco resta montato e non si perde nulla. "
             "Con un nuovo token il disco si monta di nuovo e rclone li carica. Dettagli in "_s
           + logFile;
}

QString leftAfterStop(const QString &files, const QString &logFile)
{
    return u"Il disco e` smontato, ma alcuni file non sono ancora arrivati al server: "_s + files
           + u". Verranno caricati al prossimo montaggio. Dettagli in "_s + logFile;
}

} // namespace MountTexts

QString MountControlSilent::offer()
{
    return u"Puoi terminarlo comunque: i file che attendono nella sua cache restano li` e verranno caricati al "
           "prossimo montaggio del sito."_s;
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

QCoro::Task<void> DesktopMountService::_endProcess(qint64 pid, qint64 started, QString mountPoint)
{
    if (MountProcess::servesMountPoint(pid, mountPoint, started)) {
        MountProcess::terminate(pid);
        const bool ended = co_await waitForExit(pid, exitWaitAfterSignal);
        if (!ended && MountProcess::servesMountPoint(pid, mountPoint, started)) {
            MountProcess::kill(pid);
            co_await waitForExit(pid, exitWaitAfterSignal);
        }
    }
    co_await d->platform->releaseDeadMount(mountPoint);
}

QCoro::Task<void> DesktopMountService::_endFailedStart(QString pageId)
{
    // Nothing was written through it, so nothing can be waiting for an upload.
    const auto it = d->mounts.constFind(pageId);
    if (it == d->mounts.cend())
        co_return;
    const Mount mount = *it;
    d->forget(pageId);
    co_await _endProcess(mount.pid, mount.started, mount.mountPoint);
    removeEmptyMountPoint(*d->platform, mount.mountPoint);
    co_await removeRecordQuietly(pageId);
}

QCoro::Task<void> DesktopMountService::_waitForUploads(Mount mount, bool forChange)
{
    // rclone uploads a closed file only after its write-back delay; ending it before then would
    // leave the file in its cache alone. Wait until nothing is queued or uploading, and stays so
    // for a moment: the kernel hands rclone a file's close a little after the program closed it,
    // and only then is the upload queued.
    const QDeadlineTimer deadline(d->uploadWaitLimit);
    std::optional<QDeadlineTimer> quiet;
    QDeadlineTimer silence(qMin(d->uploadWaitLimit, std::chrono::milliseconds(controlSilenceLimit)));
    for (;;) {
        const std::optional<RcloneControl::CacheStats> stats = co_await mount.control.cacheStats();
        if (stats) {
            silence = QDeadlineTimer(qMin(d->uploadWaitLimit, std::chrono::milliseconds(controlSilenceLimit)));
        } else if (!MountProcess::isRunning(mount.pid)) {
            co_return; // ended already: what it held waits in the cache for the next mount
        } else if (silence.hasExpired()) {
            throw MountControlSilent(MountTexts::controlSilent(mount.logFile));
        }
        if (stats && stats->uploads == 0) {
            if (!quiet) {
                quiet = QDeadlineTimer(uploadQuietTime);
            } else if (quiet->hasExpired()) {
                // Where the system does not refuse, a file still open for writing is seen in the
                // cache: written (its record says so), neither queued nor uploading.
                bool open = false;
                if (!d->platform->refusesBusyUnmount() && !stats->metaFolder.isEmpty()) {
                    const QString meta = stats->metaFolder;
                    std::function<bool()> look = [meta] { return !MountCache::dirtyFiles(meta).isEmpty(); };
                    open = co_await OffThread::run<bool>(std::move(look));
                }
                if (!open)
                    co_return;
                throw MountStateError(MountStateError::busyText(mount.mountPoint));
            }
        } else {
            quiet.reset();
            // The server refuses this mount's token (it was changed elsewhere), so nothing it holds
            // can go up with it. Before a change of credentials it ends now: what it holds stays
            // in the cache and goes up with the mount of the new credentials. Otherwise the mount
            // stays, and the message says a new token is the way out.
            if (logShowsTokenRefused(mount.logFile, mount.logStart)) {
                if (forChange)
                    co_return;
                if (stats)
                    throw MountTokenRefused(MountTexts::tokenRefusedWhileMounted(mount.user, mount.logFile));
            }
            if (deadline.hasExpired()) {
                throw MountStateError(logShowsFailedUploads(mount.logFile, mount.logStart)
                                          ? MountTexts::failingUploads(mount.logFile)
                                          : MountTexts::stillUploading(mount.logFile));
            }
        }
        co_await QCoro::sleepFor(uploadPollInterval);
    }
}

QCoro::Task<void> DesktopMountService::_reportWhatStayed(Mount mount, QString pageId)
{
    // A file closed while the stop ran is queued after the last look and rclone ends without it;
    // rclone that died held its queue in the cache too. It stays there, for rclone to upload with
    // the site's next mount: the unmount says so.
    if (mount.cacheDir.isEmpty())
        co_return;
    const QString cacheDir = mount.cacheDir;
    const QString remote = remoteName(pageId);
    std::function<QList<MountCache::Pending>()> look = [cacheDir, remote] {
        return MountCache::pendingFiles(cacheDir, remote);
    };
    const QList<MountCache::Pending> left = co_await OffThread::run<QList<MountCache::Pending>>(std::move(look));
    if (!left.isEmpty())
        throw MountEndedWithPending(MountTexts::leftAfterStop(MountCache::describe(left), mount.logFile));
}

QCoro::Task<void> DesktopMountService::_stopCleanly(QString pageId, Mount mount, bool forChange)
{
    co_await _waitForUploads(mount, forChange);

    // A clean stop; a program still inside the mount keeps it, and the mount stays as it is.
    if (MountProcess::isRunning(mount.pid)) {
        const MountStop stop = co_await d->platform->stop(mount.mountPoint, mount.control);
        if (stop == MountStop::busy)
            throw MountStateError(MountStateError::busyText(mount.mountPoint));
        // rclone did not take the request to end: cutting it off could cut an open file, so it
        // stays as it is, unless it ended all the same.
        const bool ended = co_await waitForExit(mount.pid, stop == MountStop::unanswered ? exitWaitAfterSignal : exitWait);
        if (!ended && stop == MountStop::unanswered)
            throw MountControlSilent(MountTexts::controlSilent(mount.logFile));
        if (!ended)
            co_await _endProcess(mount.pid, mount.started, mount.mountPoint);
    }
    co_await d->platform->releaseDeadMount(mount.mountPoint);
    removeEmptyMountPoint(*d->platform, mount.mountPoint);
    co_await _reportWhatStayed(mount, pageId);
}

QCoro::Task<void> DesktopMountService::unmountSite(QString pageId)
{
    co_await _unmount(pageId, false);
}

QCoro::Task<void> DesktopMountService::_unmount(QString pageId, bool forChange)
{
    const auto it = d->mounts.find(pageId);
    if (it == d->mounts.end())
        co_return;
    if (const std::shared_ptr<MountGate> ending = it->ending) {
        co_await awaitGate(ending);
        co_return;
    }
    auto gate = std::make_shared<MountGate>();
    it->ending = gate;
    const Mount mount = *it;
    std::exception_ptr failure;
    bool ended = true;
    try {
        co_await _stopCleanly(pageId, mount, forChange);
    } catch (const MountEndedWithPending &) {
        failure = std::current_exception(); // ended: reported, and the record goes
    } catch (...) {
        failure = std::current_exception();
        ended = false;
    }
    if (!ended) {
        // Still mounted: the record stays for a later try.
        if (const auto again = d->mounts.find(pageId); again != d->mounts.end())
            again->ending.reset();
        gate->finish(failure);
        std::rethrow_exception(failure);
    }
    d->forget(pageId);
    co_await removeRecordQuietly(pageId);
    gate->finish(failure);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> DesktopMountService::endSite(QString pageId)
{
    const auto it = d->mounts.constFind(pageId);
    if (it == d->mounts.cend())
        co_return;
    // Its rclone is ended, not asked: its cache stays as it is, and rclone uploads what it holds
    // with the site's next mount. A program still inside the dead mount keeps the record.
    const Mount mount = *it;
    co_await _endProcess(mount.pid, mount.started, mount.mountPoint);
    d->forget(pageId);
    removeEmptyMountPoint(*d->platform, mount.mountPoint);
    co_await removeRecordQuietly(pageId);
}

QCoro::Task<void> DesktopMountService::unmountAll()
{
    // The mounts of an earlier run are ended too; without their index none can be known.
    co_await restore();
    // A mount still starting is let to come up (or fail) first, so that none outlives a sign-out.
    const QList<Starting> starting = d->starting.values();
    for (const Starting &first : starting)
        co_await awaitGateQuietly(first.gate);

    const QStringList pageIds = d->order;
    QStringList failures;
    QList<MountsKept::Kept> kept;
    // Files that a mount of an earlier run left when its rclone went are named once (a site
    // mounted again since has had them uploaded, or names them at its own unmount).
    const QHash<QString, Mount> gone = std::exchange(d->gone, {});
    for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
        if (d->mounts.contains(it.key()) || d->starting.contains(it.key()))
            continue;
        try {
            co_await _reportWhatStayed(it.value(), it.key());
        } catch (const MountStateError &e) {
            failures.append(e.detail());
            kept.append({it.key(), std::current_exception()});
        }
    }
    for (const QString &pageId : pageIds) {
        try {
            co_await unmountSite(pageId);
        } catch (const MountStateError &e) {
            failures.append(e.detail());
            kept.append({pageId, std::current_exception()});
        } catch (const std::exception &e) {
            failures.append(QString::fromUtf8(e.what()));
            kept.append({pageId, std::current_exception()});
        }
    }
    if (!failures.isEmpty())
        throw MountsKept(failures.join(u'\n'), kept);
}

QCoro::Task<RemountOutcome> DesktopMountService::changeCredentials(
    QString pageId, std::function<QCoro::Task<void>()> change, std::function<QCoro::Task<DriveCredentials>()> credentials)
{
    // A mount of an earlier run that the picker could not learn of runs on the old password too.
    co_await restore();
    while (d->starting.contains(pageId))
        co_await awaitGateQuietly(d->starting.value(pageId).gate);
    RemountOutcome outcome;
    outcome.wasMounted = d->mounts.contains(pageId);
    if (outcome.wasMounted) {
        // Its rclone runs on the old password: ended first, with everything it holds uploaded.
        try {
            co_await _unmount(pageId, true);
        } catch (const MountEndedWithPending &) {
            // Ended; what it could not upload goes up with the new mount.
        }
    }
    std::exception_ptr refused;
    try {
        co_await change();
    } catch (...) {
        refused = std::current_exception();
    }
    if (!outcome.wasMounted && refused)
        std::rethrow_exception(refused);
    if (!outcome.wasMounted)
        co_return outcome;
    // A change that failed changed nothing: the drive comes up again as it was, and the change's
    // failure is what the caller hears.
    try {
        std::optional<DriveCredentials> next;
        if (credentials)
            next = co_await credentials();
        else
            next = co_await CloudDriveService::resolve(pageId);
        const MountedDrive drive = co_await mountSite(*next);
        outcome.notice = drive.notice;
    } catch (const std::exception &e) {
        outcome.failure = QString::fromUtf8(e.what());
    }
    if (refused && outcome.failure) {
        // The drive did not come up again either: the caller hears both.
        QString change;
        try {
            std::rethrow_exception(refused);
        } catch (const std::exception &e) {
            change = QString::fromUtf8(e.what());
        } catch (...) {
        }
        if (!change.isEmpty())
            throw MountChangeFailed(change, *outcome.failure);
    }
    if (refused)
        std::rethrow_exception(refused);
    co_return outcome;
}
