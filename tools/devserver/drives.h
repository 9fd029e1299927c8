#pragma once

#include "data_store.h"
#include "drive_server.h"

#include <QString>

#include <map>
#include <memory>

namespace devserver {

// The Cloud Drives of all sites: one DriveServer per site that has a domain, its folder under
// "<data>/drives/<site id>" and its htpasswd and rclone log under "<data>/run/<site id>".
class Drives
{
public:
    Drives(DataStore &store, QString rclone);
    ~Drives();

    // The rclone to run: the given path, else VANTRY_DEVSERVER_RCLONE, else "rclone" on PATH; "" when none.
    static QString findRclone(const QString &given);

    bool available() const { return !_rclone.isEmpty(); }
    QString drivesFolder() const;
    QString folderOf(const QString &siteId) const;

    // Every site with a domain gets its address; those with an issued token are served.
    void startAll();
    // The site's drive, made on first use; null with the reason in *error.
    DriveServer *driveOf(const Site &site, QString *error);
    // After the site's domain or token changed: its serve restarts with the new user and digest.
    bool refresh(const Site &site, QString *error);
    // Ends every serve by its process id.
    void stopAll();

private:
    DataStore &_store;
    QString _rclone;
    std::map<QString, std::unique_ptr<DriveServer>> _servers;
};

} // namespace devserver
