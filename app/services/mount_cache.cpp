/*
 * Inspects rclone's cache for files whose records are still marked Dirty, and can move one earlier
 * naming's folders under the remote's own name. pendingFiles walks vfsMeta naming by naming
 * through dirtyBelow and pairs each dirty record with its vfs data folder. handOver uses that list
 * to decide whether a rename is unambiguous, and describe formats whatever stays behind for a
 * message. siteFolder derives a per-page folder name on its own.
 */
#include "services/mount_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace MountCache {

namespace {

// rclone names its folders in the long form on Windows ("\\?\C:\...").
QString plainPath(QString path)
{
    // Drops the four-character "\\?\" prefix before normalising separators, so "\\?\C:\x" becomes
    // "C:/x".
    if (path.startsWith(u"\\\\?\\"_s))
        path = path.mid(4);
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

bool isDirty(const QString &metaFile)
{
    QFile file(metaFile);
    // An unreadable record counts as not dirty, and so does malformed JSON, whose empty object
    // yields false.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return QJsonDocument::fromJson(file.readAll()).object().value(u"Dirty"_s).toBool();
}

QStringList dirtyBelow(const QString &metaFolder)
{
    QStringList found;
    const QDir base(metaFolder);
    // Hidden and system files count too; the record folder mirrors the drive's paths, so relative
    // paths are drive paths, sorted afterwards for a stable message.
    QDirIterator it(metaFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (isDirty(file))
            found.append(base.relativeFilePath(file));
    }
    found.sort();
    return found;
}

// Joined by hand: rclone's names start with ":", which QDir takes for a resource path on its own.
QString folderOf(const QString &cacheDir, const QString &kind, const QString &naming)
{
    return QDir::cleanPath(cacheDir) + u'/' + kind + u'/' + naming;
}

} // namespace

QString siteFolder(const QString &root, const QString &pageId)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9_-]{1,64}$"_s);
    // Ids of 1 to 64 letters, digits, '_' or '-' are used as they are; any other id becomes "id-"
    // plus the first 32 hex digits of its SHA-256, so slashes or dots never reach the path.
    if (plain.match(pageId).hasMatch())
        return root + u'/' + pageId;
    const QByteArray digest = QCryptographicHash::hash(pageId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return root + u"/id-"_s + QString::fromLatin1(digest.left(32));
}

QList<Pending> pendingFiles(const QString &cacheDir, const QString &naming)
{
    QList<Pending> found;
    const QDir metaRoot(QDir::cleanPath(cacheDir) + u"/vfsMeta"_s);
    // With no naming given, every subfolder of vfsMeta is scanned, in name order.
    const QStringList namings = naming.isEmpty()
                                    ? metaRoot.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
                                    : QStringList{naming};
    for (const QString &name : namings) {
        for (const QString &relative : dirtyBelow(folderOf(cacheDir, u"vfsMeta"_s, name)))
            found.append({folderOf(cacheDir, u"vfs"_s, name), relative});
    }
    return found;
}

QStringList dirtyFiles(const QString &metaFolder)
{
    return dirtyBelow(plainPath(metaFolder));
}

QList<Pending> handOver(const QString &cacheDir, const QString &remote)
{
    const QString own = folderOf(cacheDir, u"vfs"_s, remote);
    QList<Pending> elsewhere;
    QStringList namings;
    bool ownPending = false;
    for (const Pending &file : pendingFiles(cacheDir)) {
        // Files already under the remote's own naming need no hand-over, but they block the merge
        // below.
        if (file.setUp == own) {
            ownPending = true;
            continue;
        }
        elsewhere.append(file);
        const QString naming = QFileInfo(file.setUp).fileName();
        if (!namings.contains(naming))
            namings.append(naming);
    }
    // With two earlier namings, or files of the remote's own, a merge could pick the wrong copy of a
    // file: they stay where they are and the message names them.
    if (namings.size() != 1 || ownPending)
        return elsewhere;

    const QString oldData = folderOf(cacheDir, u"vfs"_s, namings.first());
    const QString oldMeta = folderOf(cacheDir, u"vfsMeta"_s, namings.first());
    const QString newMeta = folderOf(cacheDir, u"vfsMeta"_s, remote);
    // Both of the remote's own folders are cleared first so the renames land on free names;
    // removeRecursively treats a missing folder as removed, and any failure leaves every pending
    // file reported.
    if (!QDir(own).removeRecursively() || !QDir(newMeta).removeRecursively())
        return elsewhere;
    QDir dir;
    if (QFileInfo::exists(oldData) && !dir.rename(oldData, own))
        return elsewhere;
    // If the record folder cannot move, the data folder goes back, so data and records stay under
    // one naming.
    if (!dir.rename(oldMeta, newMeta)) {
        dir.rename(own, oldData);
        return elsewhere;
    }
    // Empty: every pending file now lies where the remote's rclone looks.
    return {};
}

QString describe(const QList<Pending> &files)
{
    // QMap keeps its keys sorted, so the message lists folders in order, each with its files.
    QMap<QString, QStringList> bySetUp;
    for (const Pending &file : files)
        bySetUp[QDir::toNativeSeparators(file.setUp)].append(file.relative);
    QStringList parts;
    for (auto it = bySetUp.cbegin(); it != bySetUp.cend(); ++it)
        parts.append(it.value().join(u", "_s) + u" (in "_s + it.key() + u')');
    return parts.join(u"; "_s);
}

} // namespace MountCache
