#pragma once

#include "data_store.h"
#include "router.h"

namespace devserver {

// The commerce backend's account side: sign-in, registration, profile, page detail, push token
// and the website plug-in's site list (the drive side is SiteBackend). Each handler answers the envelope {"result": "ok"|"ko",
// "feedback": ...}; refusals of a POST come with status 200, as the real backend sends them.
class Backend
{
public:
    explicit Backend(DataStore &store);

    void install(Router &router);

    // The account named by "_uid"/"_lkey" in the query, else by the "UID"/"LKEY" headers, when
    // the login key is one it was given.
    const Account *signedIn(const HttpRequest &request) const;

private:
    HttpResponse login(const HttpRequest &request);
    HttpResponse registerUser(const HttpRequest &request);
    HttpResponse profileInfo(const HttpRequest &request) const;
    HttpResponse pageInfo(const HttpRequest &request) const;
    HttpResponse updatePushToken(const HttpRequest &request);
    HttpResponse myPages(const HttpRequest &request) const;

    HttpResponse sessionAnswer(const Account &account, const QString &feedback);
    static QJsonObject pageJson(const Site &site);

    DataStore &_store;
};

} // namespace devserver
