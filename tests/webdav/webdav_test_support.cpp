/*
 * Helpers shared by the WebDAV tests. Stores puts in the in-memory secure storage and a fresh
 * preferences file, and reset empties both along with the service's login. describeFailure and
 * storedConnection turn results into text that tests can compare, and multistatus builds XML
 * replies for the scripted server.
 */
#include "webdav_test_support.h"

#include <services/preferences_store.h>
#include <services/webdav_service.h>

using namespace Qt::StringLiterals;

namespace WebDAVTest {

namespace {

QString orDash(const std::optional<QString> &value)
{
    return value ? *value : u"-"_s;
}

} // namespace

Stores::Stores()
{
    // Cleared first so that values from an earlier Stores do not carry over.
    TestSupport::secureValues().clear();
    TestSupport::installSecureStorage();
    _preferences.openFresh();
}

Stores::~Stores()
{
    TestSupport::removeSecureStorage();
}

void Stores::reset()
{
    // Switched off before the logout so that a failure switch left on by a test does not reach it.
    TestSupport::failSecureChanges(false);
    TestSupport::runToEnd(WebDAVService::instance().logout());
    TestSupport::secureValues().clear();
    _preferences.openFresh();
}

QString describeFailure(std::exception_ptr failure)
{
    if (!failure)
        return QString();
    // Handlers are tried in order, and the first type that matches labels the text.
    try {
        std::rethrow_exception(failure);
    } catch (const WebDAVConflict &e) {
        return u"WebDAVConflict: "_s + e.message();
    } catch (const WebDAVTooLarge &e) {
        return u"WebDAVTooLarge: "_s + e.message();
    } catch (const WebDAVException &e) {
        return u"WebDAVException: "_s + e.message();
    } catch (const WebDAVParseError &e) {
        return u"WebDAVParseError: "_s + e.message();
    } catch (const std::exception &e) {
        return u"other: "_s + QString::fromUtf8(e.what());
    }
}

QString storedConnection()
{
    auto &prefs = PreferencesStore::instance();
    const auto &secure = TestSupport::secureValues();
    // The password is read from the secure store, not from preferences.
    const auto secret = secure.constFind(u"webdav_pass"_s);
    QStringList parts{orDash(prefs.getString(u"webdav_url"_s)), orDash(prefs.getString(u"webdav_user"_s)),
                      secret == secure.constEnd() ? u"-"_s : *secret,
                      orDash(prefs.getString(u"webdav_page_id"_s)), orDash(prefs.getString(u"webdav_label"_s))};
    // A password found in plain preferences is flagged.
    if (prefs.containsKey(u"webdav_pass"_s))
        parts[2] += u" (also in plain preferences!)"_s;
    return parts.join(u'|');
}

ScriptedResponse multistatus(const QByteArray &responses, int status)
{
    ScriptedResponse r;
    r.status = status;
    r.headers.append({QByteArray("Content-Type"), QByteArray("application/xml; charset=utf-8")});
    r.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" + responses
        + "</D:multistatus>\n";
    return r;
}

} // namespace WebDAVTest
