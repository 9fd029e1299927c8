/*
 * Holds one DriveServer per site, keyed by site id, under the data store's folder: drives/<id> as
 * the served root and run/<id> as the run folder. driveOf() creates, listens and serves a drive on
 * first use and after that returns the one it holds. refresh() makes an existing drive serve again
 * with the site's current domain and token digest. stopAll() ends every serve and drops the
 * servers.
 */
#include "drives.h"

#include "drive_tokens.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace devserver {

Drives::Drives(DataStore &store, QString rclone)
    : _store(store)
    , _rclone(std::move(rclone))
{
}

Drives::~Drives()
{
    stopAll();
}

// The explicit path wins, then VANTRY_DEVSERVER_RCLONE, then a search of PATH, which gives an
// empty string when nothing is found.
QString Drives::findRclone(const QString &given)
{
    if (!given.isEmpty())
        return given;
    if (const QString fromEnvironment = qEnvironmentVariable("VANTRY_DEVSERVER_RCLONE"); !fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::findExecutable(u"rclone"_s);
}

QString Drives::drivesFolder() const
{
    return QDir(_store.folder()).filePath(u"drives"_s);
}

QString Drives::folderOf(const QString &siteId) const
{
    return QDir(drivesFolder()).filePath(siteId);
}

void Drives::startAll()
{
    // Sites without a domain get no drive; each other failure is logged and the loop goes on.
    for (const Site *site : _store.sites()) {
        if (site->domain().isEmpty())
            continue;
        QString error;
        if (!driveOf(*site, &error))
            std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
    }
    std::fflush(stderr);
}

DriveServer *Drives::driveOf(const Site &site, QString *error)
{
    if (!available()) {
        *error = u"rclone was not found: the Cloud Drives are not available"_s;
        return nullptr;
    }
    // The domain becomes the serve's user in its htpasswd file: nothing else may get there.
    if (!isValidDomain(site.domain())) {
        *error = u"site %1 has no usable domain"_s.arg(site.id);
        return nullptr;
    }
    // An existing server is returned as it is, without serving again.
    if (const auto found = _servers.find(site.id); found != _servers.end())
        return found->second.get();

    auto server = std::make_unique<DriveServer>(site.id, _rclone, folderOf(site.id),
                                                QDir(_store.folder()).filePath(u"run/"_s + site.id));
    // On failure the new server is destroyed here and nothing is kept for the site.
    if (!server->listen(site.drivePort, error))
        return nullptr;
    // The port is written back only when it changed, so the site keeps its address across
    // restarts.
    if (server->port() != site.drivePort && !_store.setDrivePort(site.id, server->port(), error))
        return nullptr;
    server->serve(site.domain(), site.driveTokenDigest);
    return _servers.emplace(site.id, std::move(server)).first->second.get();
}

bool Drives::refresh(const Site &site, QString *error)
{
    // Checked before driveOf, since a newly made drive is already served there and must not be
    // started twice.
    const bool existed = _servers.count(site.id) != 0;
    DriveServer *server = driveOf(site, error);
    if (!server)
        return false;
    if (existed)
        server->serve(site.domain(), site.driveTokenDigest);
    return true;
}

void Drives::stopAll()
{
    // Each serve is stopped and waited for before the servers are destroyed.
    for (auto &[id, server] : _servers)
        server->stop();
    _servers.clear();
}

} // namespace devserver
