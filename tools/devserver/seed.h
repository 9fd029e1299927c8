#pragma once

#include "data_store.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace devserver {

// Fills a fresh data folder. A seed is JSON:
//   {"accounts": [{"username", "email", "password", "profile": {...}, "plan": {...},
//                  "sites": [{"id", "title", "domain", "page": {...}, "token": "issued" | "",
//                             "token_plain": "...", "files": {"a/b.txt": "text"}, "files_dir": "folder"}]}]}
// "domain" empty or absent: a site without a domain. "token": "issued": a token was handed out before
// and is lost, so the next access needs a rotation. "token_plain": a known token (only its digest is
// kept). "files" and "files_dir" (relative to the seed file's folder) become the drive's first files.
class Seed
{
public:
    // The built-in demo: the demo account (VANTRY_DEVSERVER_DEMO_USERNAME, _EMAIL and _PASSWORD, by
    // default demo / demo@vantry.test / demo1234) with two drives and a site without a domain.
    static std::optional<QJsonObject> demo(QString *seedFolder, QString *error);
    // A seed file; its folder in *seedFolder.
    static std::optional<QJsonObject> read(const QString &path, QString *seedFolder, QString *error);

    // Creates the accounts and sites in the store and the drives' folders under drivesFolder.
    static bool apply(const QJsonObject &seed, const QString &seedFolder, DataStore &store,
                      const QString &drivesFolder, QString *error);
};

} // namespace devserver
