#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// The edition's settings. Defaults are compiled in; each can be overridden by the environment
// variable named beside it, so tests and the local stand-in backend can point the app at 127.0.0.1.
namespace AppConfig {

QString apiHost();               // VANTRY_API_HOST: base address of the backend's API host, no trailing "/"
QString webHost();               // VANTRY_WEB_HOST: base address of the web host, no trailing "/"
QString defaultWebdavUrl();      // VANTRY_WEBDAV_URL: the WebDAV address shown when none is stored, ends in "/"
QString siteBuilderHost();       // VANTRY_SITE_BUILDER_HOST: host name of the product's site builder
QString freeSubdomainPattern();  // VANTRY_FREE_SUBDOMAIN_PATTERN: how free site addresses look
QStringList freeSubdomainSuffixes(); // VANTRY_FREE_SUBDOMAINS: comma-separated, ordered
QString posStorePage();          // VANTRY_POS_STORE_URL: store page of the point-of-sale app
QString googleClientId();        // VANTRY_GOOGLE_CLIENT_ID
// VANTRY_WEBDAV_IDLE_MS: a file transfer from or to the Cloud Drive fails once no byte has moved for
// this long (30 s).
std::chrono::milliseconds webdavInactivityLimit();
// VANTRY_EDITOR_MAX_BYTES: the largest file the dashboard downloads into its editor (16 MiB);
// larger files are for the mounted folder.
qint64 editorMaxBytes();

// The federated identity service's options (VANTRY_FIREBASE_<NAME>). The API key is a secret
// setting: never log or show it.
struct FirebaseOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString databaseUrl;
    QString storageBucket;
    QString measurementId;
};
FirebaseOptions firebaseOptions();

} // namespace AppConfig
