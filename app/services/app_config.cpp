/*
 * Reads each edition setting from its environment variable on every call and falls back to a
 * compiled-in default. Nothing is cached, so a changed environment shows at the next call, and an
 * empty variable counts as unset. Host addresses are returned with no trailing slash, while the
 * WebDAV address always ends in one.
 */
#include "services/app_config.h"

namespace {

QString setting(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// A positive whole number from the environment, else the fallback.
qint64 numberSetting(const char *name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).trimmed().toLongLong(&ok);
    // Unparsable, zero and negative values fall back: "abc", "0" and "-5" give the fallback, while
    // " 500 " gives 500.
    return ok && value > 0 ? value : fallback;
}

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

namespace AppConfig {

QString apiHost() { return withoutTrailingSlash(setting("VANTRY_API_HOST", "https://api.vantry.app")); }
QString webHost() { return withoutTrailingSlash(setting("VANTRY_WEB_HOST", "https://www.vantry.app")); }

QString defaultWebdavUrl()
{
    QString url = setting("VANTRY_WEBDAV_URL", "https://drive.vantry.app/");
    // Adds a slash only when none ends the address, and existing ones are kept.
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}

QString siteBuilderHost() { return setting("VANTRY_SITE_BUILDER_HOST", "studio.vantry.app"); }
QString freeSubdomainPattern() { return setting("VANTRY_FREE_SUBDOMAIN_PATTERN", "*.vantry.site"); }

QStringList freeSubdomainSuffixes()
{
    const QString list = setting("VANTRY_FREE_SUBDOMAINS", "vantry.site,vantry.shop,vantry.store,vantry.online,vantry.page");
    QStringList out;
    // Parts are trimmed and blank ones dropped: " a, ,b" gives a and b. A variable of only commas
    // gives an empty list, not the default, since only an empty variable falls back.
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts))
        if (const QString s = part.trimmed(); !s.isEmpty())
            out << s;
    return out;
}

QString posStorePage() { return setting("VANTRY_POS_STORE_URL", "https://www.vantry.app/pos"); }
QString googleClientId() { return setting("VANTRY_GOOGLE_CLIENT_ID", ""); }

std::chrono::milliseconds webdavInactivityLimit()
{
    return std::chrono::milliseconds(numberSetting("VANTRY_WEBDAV_IDLE_MS", 30000));
}

// 16 << 20 is 16777216 bytes.
qint64 editorMaxBytes() { return numberSetting("VANTRY_EDITOR_MAX_BYTES", qint64(16) << 20); }

FirebaseOptions firebaseOptions()
{
    return {
        setting("VANTRY_FIREBASE_API_KEY", ""),
        setting("VANTRY_FIREBASE_APP_ID", ""),
        setting("VANTRY_FIREBASE_MESSAGING_SENDER_ID", ""),
        setting("VANTRY_FIREBASE_PROJECT_ID", "vantry-zuno"),
        setting("VANTRY_FIREBASE_AUTH_DOMAIN", "vantry-zuno.firebaseapp.com"),
        setting("VANTRY_FIREBASE_DATABASE_URL", ""),
        setting("VANTRY_FIREBASE_STORAGE_BUCKET", "vantry-zuno.appspot.com"),
        setting("VANTRY_FIREBASE_MEASUREMENT_ID", ""),
    };
}

} // namespace AppConfig
