#pragma once

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The cache folder of one site's mounts (rclone's --cache-dir, given through RCLONE_CACHE_DIR).
// rclone keeps a file written through the mount in a folder named after the remote's whole set-up,
// password included, until it has uploaded it; a mount with another token or address (a rotation,
// a move, a token issued again) uses another folder and never looks at the old one. These helpers
// find what any set-up of the site left and upload it with the credentials of now.
//
// Layout, as rclone writes it: <cache>/vfs/<set-up>/<path> holds the file, and
// <cache>/vfsMeta/<set-up>/<path> a JSON record whose "Dirty" is true until the upload is done.
namespace MountCache {

// The site's folder below root; the page id becomes a safe folder name.
QString siteFolder(const QString &root, const QString &pageId);

struct Pending
{
    QString setUp;    // the set-up's data folder (<cache>/vfs/<set-up>)
    QString relative; // the file's path in the drive
};

// Files not uploaded yet, of every set-up but the one whose record folder is skipMeta.
QList<Pending> pendingFiles(const QString &cacheDir, const QString &skipMeta = {});

// The files of a set-up's data and record folders whose records say "Dirty", as paths in the drive.
QStringList dirtyFiles(const QString &metaFolder);

// Uploads each pending file to ":webdav:<path>" with rclone copyto and the remote's environment,
// then takes it out of the cache; gives the files that did not go up (they stay where they are).
QCoro::Task<QList<Pending>> upload(QString rclone, QProcessEnvironment environment, QList<Pending> files,
                                   QString logFile);

// "a.txt, sub/b.txt (in <folder>)" for a message.
QString describe(const QList<Pending> &files);

} // namespace MountCache
