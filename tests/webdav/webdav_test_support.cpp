#include "webdav_test_support.h"

#include <engine/channel.h>
#include <services/preferences_store.h>
#include <services/secure_storage.h>
#include <services/webdav_service.h>

#include <QFile>

using namespace Qt::StringLiterals;

namespace WebDAVTest {

namespace {

engine::MethodChannel secureChannel()
{
    return engine::MethodChannel(QString::fromLatin1(SecureStorage::channelName));
}

// A free function, not a capturing lambda: the coroutine must own everything it uses.
QCoro::Task<QVariant> handleSecure(QString method, QVariantMap args)
{
    const QString key = args.value(u"key"_s).toString();
    if (method == u"write") {
        Stores::secure().insert(key, args.value(u"value"_s).toString());
        co_return QVariant();
    }
    if (method == u"read") {
        const auto it = Stores::secure().constFind(key);
        co_return it == Stores::secure().constEnd() ? QVariant() : QVariant(*it);
    }
    if (method == u"delete") {
        Stores::secure().remove(key);
        co_return QVariant();
    }
    throw engine::MissingPluginException(secureChannel().name(), method);
}

QString orDash(const std::optional<QString> &value)
{
    return value ? *value : u"-"_s;
}

} // namespace

QHash<QString, QString> &Stores::secure()
{
    static QHash<QString, QString> values;
    return values;
}

Stores::Stores() : _prefsPath(_dir.filePath(u"preferences.json"_s))
{
    secure().clear();
    secureChannel().setMethodCallHandler(&handleSecure);
    PreferencesStore::reopenAt(_prefsPath);
}

Stores::~Stores()
{
    secureChannel().setMethodCallHandler({});
}

void Stores::reset()
{
    wait(WebDAVService::instance().logout());
    secure().clear();
    QFile::remove(_prefsPath);
    PreferencesStore::reopenAt(_prefsPath);
}

QString failureOf(QCoro::Task<void> &&task)
{
    try {
        wait(std::move(task));
    } catch (const WebDAVException &e) {
        return u"WebDAVException: "_s + e.message();
    } catch (const WebDAVParseError &e) {
        return u"WebDAVParseError: "_s + e.message();
    } catch (const std::exception &e) {
        return u"other: "_s + QString::fromUtf8(e.what());
    }
    return QString();
}

QString storedConnection()
{
    auto &prefs = PreferencesStore::instance();
    const auto secret = Stores::secure().constFind(u"webdav_pass"_s);
    QStringList parts{orDash(prefs.getString(u"webdav_url"_s)), orDash(prefs.getString(u"webdav_user"_s)),
                      secret == Stores::secure().constEnd() ? u"-"_s : *secret,
                      orDash(prefs.getString(u"webdav_page_id"_s)), orDash(prefs.getString(u"webdav_label"_s))};
    if (prefs.containsKey(u"webdav_pass"_s))
        parts[2] += u" (also in plain preferences!)"_s;
    return parts.join(u'|');
}

} // namespace WebDAVTest
