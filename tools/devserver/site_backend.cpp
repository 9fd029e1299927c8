/*
 * Serves the website plug-in's drive access, its subdomain moves and the signed-in account's plan
 * status. install binds three handlers to this object, so it must outlive the router's use of
 * them. Both plug-in handlers first go through ownSite, which checks the session and the "pageId"
 * form field. webdavAccess issues a token when asked or when none exists, and keeps only its
 * digest. updateDomain derives the new address and moves the site in the store. Both then refresh
 * the site's drive server, and store or drive errors go to stderr while the client gets a generic
 * message.
 */
#include "site_backend.h"

#include "drive_tokens.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// Store and drive error texts go only to the console, never into an HTTP answer.
void report(const QString &error)
{
    std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
    std::fflush(stderr);
}

// The first label of a site without an address: its title in lower-case letters, digits and "-".
QString slug(const QString &title, const QString &fallback)
{
    QString out;
    // Every run of other characters becomes one "-", and leading ones are dropped because out is
    // still empty: "  My Shop!" gives "my-shop-", then "my-shop" after the trailing dash is
    // chopped.
    for (QChar c : title.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
        else if (!out.isEmpty() && !out.endsWith(u'-'))
            out += u'-';
    }
    while (out.endsWith(u'-'))
        out.chop(1);
    out.truncate(40);
    // A title with no letters or digits, such as "!!!", leaves out empty and yields the fallback.
    return out.isEmpty() ? fallback : out;
}

} // namespace

SiteBackend::SiteBackend(const Backend &backend, DataStore &store, Drives &drives)
    : _backend(backend)
    , _store(store)
    , _drives(drives)
{
}

void SiteBackend::install(Router &router)
{
    router.addPlugin(u"website"_s, u"webdav_access"_s,
                     [this](const HttpRequest &r) { return webdavAccess(r); });
    router.addPlugin(u"website"_s, u"update_domain"_s,
                     [this](const HttpRequest &r) { return updateDomain(r); });
    router.add("POST", u"/api/zuno/planStatus/json"_s, [this](const HttpRequest &r) { return planStatus(r); });
}

QStringList SiteBackend::freeSubdomainSuffixes()
{
    QString list = qEnvironmentVariable("VANTRY_FREE_SUBDOMAINS");
    if (list.isEmpty())
        list = u"vantry.site,vantry.shop,vantry.store,vantry.online,vantry.page"_s;
    QStringList out;
    // Entries are trimmed, lower-cased and dropped when empty: " A.Example ,,b.example" gives
    // ["a.example", "b.example"].
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts))
        if (const QString suffix = part.trimmed().toLower(); !suffix.isEmpty())
            out << suffix;
    return out;
}

const Site *SiteBackend::ownSite(const HttpRequest &request, HttpResponse *refusal) const
{
    const Account *account = _backend.signedIn(request);
    if (!account) {
        *refusal = Router::ko(200, u"Not signed in"_s);
        return nullptr;
    }
    const QString pageId = request.formValue(u"pageId"_s);
    if (pageId.isEmpty()) {
        *refusal = Router::ko(200, u"Missing pageId"_s);
        return nullptr;
    }
    const Site *site = _store.site(pageId);
    // Someone else's site is answered like a missing one.
    if (!site || site->ownerUid != account->uid) {
        *refusal = Router::ko(200, u"Page not found"_s);
        return nullptr;
    }
    return site;
}

HttpResponse SiteBackend::webdavAccess(const HttpRequest &request)
{
    HttpResponse refusal;
    const Site *site = ownSite(request, &refusal);
    if (!site)
        return refusal;
    if (site->domain().isEmpty())
        return Router::ko(200, u"needs_domain"_s);
    QString error;
    DriveServer *drive = _drives.driveOf(*site, &error);
    if (!drive) {
        report(error);
        return Router::ko(503, u"The Cloud Drive is not available"_s);
    }

    // A token is shown once: when it is issued. Later answers name the address and the user only.
    std::optional<QString> token;
    // A token is issued when the request asks for rotation or when the store holds no digest. The
    // second case covers the first access and the access after updateDomain.
    if (request.formValue(u"rotate"_s) == u"1"_s || site->driveTokenDigest.isEmpty()) {
        token = newDriveToken();
        // If storing the digest or refreshing the drive fails, the fresh plain token is dropped
        // and never returned.
        if (!_store.setDriveTokenDigest(site->id, driveTokenDigest(*token), &error) || !_drives.refresh(*site, &error)) {
            report(error);
            return Router::ko(500, u"The drive token could not be stored"_s);
        }
    }
    QJsonObject feedback{
        {u"host"_s, drive->url()},
        {u"username"_s, site->domain()},
        {u"path"_s, u"/"_s},
        {u"status"_s, token ? u"issued"_s : u"active"_s},
    };
    if (token)
        feedback.insert(u"token"_s, *token);
    return Router::ok({
        {u"host"_s, drive->url()},
        {u"username"_s, site->domain()},
        {u"feedback"_s, feedback},
    });
}

HttpResponse SiteBackend::updateDomain(const HttpRequest &request)
{
    HttpResponse refusal;
    const Site *site = ownSite(request, &refusal);
    if (!site)
        return refusal;
    if (request.formValue(u"is_custom"_s) == u"1"_s)
        return Router::ko(200, u"Custom domains are not available on this server"_s);
    const QString ext = request.formValue(u"domain_ext"_s).trimmed().toLower();
    // The extension must equal one configured suffix exactly after trimming and lower-casing; a
    // leading dot does not match.
    if (!freeSubdomainSuffixes().contains(ext))
        return Router::ko(200, u"Unknown domain extension"_s);

    const QString current = site->domain();
    // An existing address keeps its first label: "shop.a.example" with extension "b.example"
    // becomes "shop.b.example". A site without a domain uses its title slug, or "site-" plus its
    // id.
    const QString label = current.isEmpty() ? slug(site->title(), u"site-"_s + site->id)
                                            : current.section(u'.', 0, 0);
    const QString domain = label + u'.' + ext;
    if (!isValidDomain(domain))
        return Router::ko(200, u"This address is not valid"_s);
    if (domain == current)
        return Router::ko(200, u"The site already uses this address"_s);
    if (_store.siteByDomain(domain))
        return Router::ko(200, u"This address is already taken"_s);

    QString error;
    if (!_store.moveDomain(site->id, domain, &error)) {
        report(error);
        return Router::ko(500, u"The address could not be stored"_s);
    }
    // The files stay in the site's folder; the serve under the old user ends with the old token.
    if (!_drives.refresh(*site, &error))
        report(error);
    return Router::ok({{u"domain"_s, domain}, {u"feedback"_s, u"Domain updated"_s}});
}

HttpResponse SiteBackend::planStatus(const HttpRequest &request) const
{
    const Account *account = _backend.signedIn(request);
    if (!account)
        return Router::ko(200, u"Not signed in"_s);
    // The plan is returned as it is stored on the account.
    return Router::ok({{u"feedback"_s, account->plan}});
}

} // namespace devserver
