#include "services/mount_cache.h"
#include "services/mount_platform.h"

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

QString dataFolderOf(const QString &metaFolder)
{
    // <cache>/vfsMeta/<set-up> -> <cache>/vfs/<set-up>
    const QFileInfo meta(metaFolder);
    return QFileInfo(meta.absolutePath()).absolutePath() + u"/vfs/"_s + meta.fileName();
}

QString metaFolderOf(const QString &dataFolder)
{
    const QFileInfo data(dataFolder);
    return QFileInfo(data.absolutePath()).absolutePath() + u"/vfsMeta/"_s + data.fileName();
}

// rclone names its folders in the long form on Windows ("\\?\C:\...").
QString plainPath(QString path)
{
    if (path.startsWith(u"\\\\?\\"_s))
        path = path.mid(4);
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

struct Entry
{
    bool dirty = false;
    qint64 size = -1;
};

Entry entryOf(const QString &metaFile)
{
    QFile file(metaFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    return {json.value(u"Dirty"_s).toBool(), qint64(json.value(u"Size"_s).toDouble(-1))};
}

QStringList dirtyBelow(const QString &metaFolder)
{
    QStringList found;
    const QDir base(metaFolder);
    QDirIterator it(metaFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (entryOf(file).dirty)
            found.append(base.relativeFilePath(file));
    }
    found.sort();
    return found;
}

// Removes the empty folders from the file's folder up to, and with, the set-up's folder.
void pruneUpwards(const QString &file, const QString &top)
{
    QString folder = QFileInfo(file).absolutePath();
    const QString stop = QFileInfo(QDir::cleanPath(top)).absolutePath();
    while (folder.size() > stop.size() && QDir().rmdir(folder))
        folder = QFileInfo(folder).absolutePath();
}

} // namespace

QString siteFolder(const QString &root, const QString &pageId)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9_-]{1,64}$"_s);
    if (plain.match(pageId).hasMatch())
        return root + u'/' + pageId;
    const QByteArray digest = QCryptographicHash::hash(pageId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return root + u"/id-"_s + QString::fromLatin1(digest.left(32));
}

QList<Pending> pendingFiles(const QString &cacheDir, const QString &skipMeta)
{
    QList<Pending> found;
    const QString skip = skipMeta.isEmpty() ? QString() : plainPath(skipMeta);
    const QDir metaRoot(cacheDir + u"/vfsMeta"_s);
    const QStringList setUps = metaRoot.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &setUp : setUps) {
        // Joined by hand: rclone's names start with ":", which QDir takes for a resource path.
        const QString metaFolder = QDir::cleanPath(metaRoot.path() + u'/' + setUp);
        if (metaFolder == skip)
            continue;
        for (const QString &relative : dirtyBelow(metaFolder))
            found.append({dataFolderOf(metaFolder), relative});
    }
    return found;
}

QStringList dirtyFiles(const QString &metaFolder)
{
    return dirtyBelow(plainPath(metaFolder));
}

QCoro::Task<QList<Pending>> upload(QString rclone, QProcessEnvironment environment, QList<Pending> files,
                                   QString logFile)
{
    QList<Pending> left;
    for (const Pending &file : std::as_const(files)) {
        const QString data = file.setUp + u'/' + file.relative;
        const QString meta = metaFolderOf(file.setUp) + u'/' + file.relative;
        // rclone holds a written file whole; a shorter one would overwrite the server's with less.
        if (QFileInfo(data).size() != entryOf(meta).size || !QFileInfo(data).isFile()) {
            left.append(file);
            continue;
        }
        const QStringList arguments{u"copyto"_s, data, u":webdav:"_s + file.relative, u"--ignore-times"_s,
                                    u"--retries"_s, u"1"_s, u"--low-level-retries"_s, u"2"_s,
                                    u"--log-file"_s, logFile, u"--log-level"_s, u"NOTICE"_s};
        const ProgramRun run = co_await runProgram(rclone, arguments, environment);
        if (!run.started || run.exitCode != 0) {
            left.append(file);
            continue;
        }
        QFile::remove(data);
        QFile::remove(meta);
        pruneUpwards(data, file.setUp);
        pruneUpwards(meta, metaFolderOf(file.setUp));
    }
    co_return left;
}

QString describe(const QList<Pending> &files)
{
    QMap<QString, QStringList> bySetUp;
    for (const Pending &file : files)
        bySetUp[QDir::toNativeSeparators(file.setUp)].append(file.relative);
    QStringList parts;
    for (auto it = bySetUp.cbegin(); it != bySetUp.cend(); ++it)
        parts.append(it.value().join(u", "_s) + u" (in "_s + it.key() + u')');
    return parts.join(u"; "_s);
}

} // namespace MountCache
