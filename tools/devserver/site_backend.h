#pragma once

#include "backend.h"
#include "data_store.h"
#include "drives.h"
#include "router.h"

#include <QStringList>

namespace devserver {

// The website plug-in's drive methods and the plan status:
// - "webdav_access": the site's drive address and user; the plain token only in the answer that
//   issues it (the first access, or one with "rotate" = "1"); the store keeps its digest alone.
// - "update_domain": moves the site to another free subdomain; the token goes with the old address,
//   so the next access issues a new one for the new user.
// - POST "/api/zuno/planStatus/json": the signed-in account's storage plan.
class SiteBackend
{
public:
    SiteBackend(const Backend &backend, DataStore &store, Drives &drives);

    void install(Router &router);

    // VANTRY_FREE_SUBDOMAINS (comma-separated), by default the app's own five.
    static QStringList freeSubdomainSuffixes();

private:
    // The signed-in account's site named by "pageId"; else the refusal to answer.
    const Site *ownSite(const HttpRequest &request, HttpResponse *refusal) const;

    HttpResponse webdavAccess(const HttpRequest &request);
    HttpResponse updateDomain(const HttpRequest &request);
    HttpResponse planStatus(const HttpRequest &request) const;

    const Backend &_backend;
    DataStore &_store;
    Drives &_drives;
};

} // namespace devserver
