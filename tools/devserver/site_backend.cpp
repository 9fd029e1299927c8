#include "site_backend.h"

#include "drive_tokens.h"

#include <cstdio>

namespace devserver {

namespace {

void report(const QString &error)
{
    std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
    std::fflush(stderr);
}

// The first label of a site without an address: its title in lower-case letters, digits and "-".
QString slug(const QString &title, const QString &fallback)
{
    QString out;
    for (QChar c : title.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
        else if (!out.isEmpty() && !out.endsWith(QLatin1Char('-')))
            out += QLatin1Char('-');
    }
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    out.truncate(40);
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
    router.addPlugin(QStringLiteral("website"), QStringLiteral("webdav_access"),
                     [this](const HttpRequest &r) { return webdavAccess(r); });
    router.addPlugin(QStringLiteral("website"), QStringLiteral("update_domain"),
                     [this](const HttpRequest &r) { return updateDomain(r); });
    router.add("POST", QStringLiteral("/api/zuno/planStatus/json"), [this](const HttpRequest &r) { return planStatus(r); });
}

QStringList SiteBackend::freeSubdomainSuffixes()
{
    QString list = qEnvironmentVariable("VANTRY_FREE_SUBDOMAINS");
    if (list.isEmpty())
        list = QStringLiteral("vantry.site,vantry.shop,vantry.store,vantry.online,vantry.page");
    QStringList out;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString suffix = part.trimmed().toLower(); !suffix.isEmpty())
            out << suffix;
    return out;
}

const Site *SiteBackend::ownSite(const HttpRequest &request, HttpResponse *refusal) const
{
    const Account *account = _backend.signedIn(request);
    if (!account) {
        *refusal = Router::ko(200, QStringLiteral("Not signed in"));
        return nullptr;
    }
    const QString pageId = request.formValue(QStringLiteral("pageId"));
    if (pageId.isEmpty()) {
        *refusal = Router::ko(200, QStringLiteral("Missing pageId"));
        return nullptr;
    }
    const Site *site = _store.site(pageId);
    // Someone else's site is answered like a missing one.
    if (!site || site->ownerUid != account->uid) {
        *refusal = Router::ko(200, QStringLiteral("Page not found"));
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
        return Router::ko(200, QStringLiteral("needs_domain"));
    QString error;
    DriveServer *drive = _drives.driveOf(*site, &error);
    if (!drive) {
        report(error);
        return Router::ko(503, QStringLiteral("The Cloud Drive is not available"));
    }

    // A token is shown once: when it is issued. Later answers name the address and the user only.
    std::optional<QString> token;
    if (request.formValue(QStringLiteral("rotate")) == QLatin1String("1") || site->driveTokenDigest.isEmpty()) {
        token = newDriveToken();
        if (!_store.setDriveTokenDigest(site->id, driveTokenDigest(*token), &error) || !_drives.refresh(*site, &error)) {
            report(error);
            return Router::ko(500, QStringLiteral("The drive token could not be stored"));
        }
    }
    QJsonObject feedback{
        {QStringLiteral("host"), drive->url()},
        {QStringLiteral("username"), site->domain()},
        {QStringLiteral("path"), QStringLiteral("/")},
        {QStringLiteral("status"), token ? QStringLiteral("issued") : QStringLiteral("active")},
    };
    if (token)
        feedback.insert(QStringLiteral("token"), *token);
    return Router::ok({
        {QStringLiteral("host"), drive->url()},
        {QStringLiteral("username"), site->domain()},
        {QStringLiteral("feedback"), feedback},
    });
}

HttpResponse SiteBackend::updateDomain(const HttpRequest &request)
{
    HttpResponse refusal;
    const Site *site = ownSite(request, &refusal);
    if (!site)
        return refusal;
    if (request.formValue(QStringLiteral("is_custom")) == QLatin1String("1"))
        return Router::ko(200, QStringLiteral("Custom domains are not available on this server"));
    const QString ext = request.formValue(QStringLiteral("domain_ext")).trimmed().toLower();
    if (!freeSubdomainSuffixes().contains(ext))
        return Router::ko(200, QStringLiteral("Unknown domain extension"));

    const QString current = site->domain();
    const QString label = current.isEmpty() ? slug(site->title(), QStringLiteral("site-") + site->id)
                                            : current.section(QLatin1Char('.'), 0, 0);
    const QString domain = label + QLatin1Char('.') + ext;
    if (!isValidDomain(domain))
        return Router::ko(200, QStringLiteral("This address is not valid"));
    if (domain == current)
        return Router::ko(200, QStringLiteral("The site already uses this address"));
    if (_store.siteByDomain(domain))
        return Router::ko(200, QStringLiteral("This address is already taken"));

    QString error;
    if (!_store.moveDomain(site->id, domain, &error)) {
        report(error);
        return Router::ko(500, QStringLiteral("The address could not be stored"));
    }
    // The files stay in the site's folder; the serve under the old user ends with the old token.
    if (!_drives.refresh(*site, &error))
        report(error);
    return Router::ok({{QStringLiteral("domain"), domain}, {QStringLiteral("feedback"), QStringLiteral("Domain updated")}});
}

HttpResponse SiteBackend::planStatus(const HttpRequest &request) const
{
    const Account *account = _backend.signedIn(request);
    if (!account)
        return Router::ko(200, QStringLiteral("Not signed in"));
    return Router::ok({{QStringLiteral("feedback"), account->plan}});
}

} // namespace devserver
