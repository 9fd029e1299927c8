#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// rclone's cache of one site's mounts (its --cache-dir, given through RCLONE_CACHE_DIR). rclone keeps
// a file written through the mount in <cache>/vfs/<remote>/<path> and a JSON record of it in
// <cache>/vfsMeta/<remote>/<path>: "Dirty" stays true until the upload is done, and "Rs" lists the
// byte ranges it really holds (a file it holds in part is a sparse file of full size). When it mounts
// the same remote again, rclone itself fetches what it lacks and uploads what is marked Dirty, so
// nothing but rclone may upload from here. These helpers only look, and hand the folders of an
// earlier naming over to the remote. They read the disk: call them off the UI thread.
namespace MountCache {

// The site's folder below root; the page id becomes a safe folder name.
QString siteFolder(const QString &root, const QString &pageId);

struct Pending
{
    QString setUp;    // the data folder of the remote's naming (<cache>/vfs/<name>)
    QString relative; // the file's path in the drive
};

// Files not uploaded yet, of one naming (the folder name below vfs/) or, when none is given, of every one.
QList<Pending> pendingFiles(const QString &cacheDir, const QString &naming = {});

// The files of a naming's record folder whose records say "Dirty", as paths in the drive.
QStringList dirtyFiles(const QString &metaFolder);

// Earlier versions named the folders after a hash of the remote's settings, token included. When
// exactly one such naming holds files not uploaded and the remote's own holds none, its folders
// become the remote's (the remote's own, holding only copies of what the server has, make way), so
// that rclone uploads them. Gives the files left where the remote's rclone never looks.
QList<Pending> handOver(const QString &cacheDir, const QString &remote);

// "a.txt, sub/b.txt (in <folder>)" for a message.
QString describe(const QList<Pending> &files);

} // namespace MountCache
