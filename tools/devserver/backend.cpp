#include "backend.h"

namespace devserver {

namespace {

std::optional<qint64> parseUid(QStringView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toLongLong();
}

int positiveInt(const QString &text, int fallback, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? qMin(value, max) : fallback;
}

} // namespace

Backend::Backend(DataStore &store)
    : _store(store)
{
}

void Backend::install(Router &router)
{
    router.add("POST", QStringLiteral("/api/login/auth/json"), [this](const HttpRequest &r) { return login(r); });
    router.add("POST", QStringLiteral("/api/user/register/json"), [this](const HttpRequest &r) { return registerUser(r); });
    router.add("GET", QStringLiteral("/api/profile/info/json/"), [this](const HttpRequest &r) { return profileInfo(r); });
    router.add("GET", QStringLiteral("/api/admin_page/info/json"), [this](const HttpRequest &r) { return pageInfo(r); });
    router.add("POST", QStringLiteral("/api/profile/updateGcmId/json/"),
               [this](const HttpRequest &r) { return updatePushToken(r); });
    router.addPlugin(QStringLiteral("website"), QStringLiteral("mypages"), [this](const HttpRequest &r) { return myPages(r); });
}

const Account *Backend::signedIn(const HttpRequest &request) const
{
    QString uidText = request.queryValue(QStringLiteral("_uid"));
    QByteArray loginKey = request.queryValue(QStringLiteral("_lkey")).toUtf8();
    if (uidText.isEmpty()) {
        uidText = QString::fromLatin1(request.header("uid").trimmed());
        loginKey = request.header("lkey").trimmed();
    }
    const auto uid = parseUid(uidText);
    if (!uid || !_store.checkLoginKey(*uid, loginKey))
        return nullptr;
    return _store.account(*uid);
}

HttpResponse Backend::sessionAnswer(const Account &account, const QString &feedback)
{
    const qint64 uid = account.uid;
    const QString username = account.username;
    const QString email = account.email;
    QString error;
    const auto loginKey = _store.issueLoginKey(uid, &error);
    if (!loginKey) {
        qWarning("devserver: %s", qPrintable(error));
        return Router::ko(500, QStringLiteral("The session could not be stored"));
    }
    return Router::ok({
        {QStringLiteral("feedback"), feedback},
        {QStringLiteral("uid"), uid},
        {QStringLiteral("login_key"), *loginKey},
        {QStringLiteral("username"), username},
        {QStringLiteral("email"), email},
    });
}

HttpResponse Backend::login(const HttpRequest &request)
{
    if (!request.headers.contains("username") || !request.headers.contains("password"))
        return Router::ko(200, QStringLiteral("Please enter username and password"));
    const QString username = QString::fromUtf8(request.header("username")).trimmed();
    const QString password = QString::fromUtf8(request.header("password"));
    if (username.isEmpty() || password.isEmpty())
        return Router::ko(200, QStringLiteral("Please enter username and password"));
    const Account *account = _store.authenticate(username, password);
    if (!account)
        return Router::ko(200, QStringLiteral("Invalid username or password"));
    return sessionAnswer(*account, QStringLiteral("Signed in"));
}

HttpResponse Backend::registerUser(const HttpRequest &request)
{
    // This stand-in has no identity providers: their sign-ins arrive here too and are refused.
    if (request.hasFormField(QStringLiteral("access_token")) || request.hasFormField(QStringLiteral("idToken"))
        || request.hasFormField(QStringLiteral("google")) || request.hasFormField(QStringLiteral("apple"))
        || !request.queryValue(QStringLiteral("id_token")).isEmpty())
        return Router::ko(200, QStringLiteral("Sign-in with this provider is not available"));

    const QString email = request.formValue(QStringLiteral("email")).trimmed();
    const QString username = request.formValue(QStringLiteral("username")).trimmed();
    const QString password = request.formValue(QStringLiteral("password"));
    if (email.isEmpty() || username.isEmpty() || password.isEmpty())
        return Router::ko(200, QStringLiteral("Please fill all fields"));
    QString error;
    const Account *account = _store.registerAccount(email, username, password, &error);
    if (!account)
        return Router::ko(200, error);
    return sessionAnswer(*account, QStringLiteral("Account created"));
}

HttpResponse Backend::profileInfo(const HttpRequest &request) const
{
    const Account *account = signedIn(request);
    if (!account)
        return Router::ko(401, QStringLiteral("Not signed in"));
    QJsonObject profile = account->profile;
    profile.insert(QStringLiteral("uid"), account->uid);
    profile.insert(QStringLiteral("username"), account->username);
    profile.insert(QStringLiteral("email"), account->email);
    for (const char *flag : {"isVantryPayActivated", "isVantryPayRewardsClaimed", "isFollowingRewardsClaimed",
                             "isProfileRewardsClaimed"})
        if (!profile.contains(QLatin1String(flag)))
            profile.insert(QLatin1String(flag), false);
    if (!profile.contains(QStringLiteral("followedPages")))
        profile.insert(QStringLiteral("followedPages"), 0);
    if (!profile.contains(QStringLiteral("balance")))
        profile.insert(QStringLiteral("balance"), 0.0);
    return Router::ok(profile);
}

QJsonObject Backend::pageJson(const Site &site)
{
    QJsonObject page = site.page;
    page.insert(QStringLiteral("id"), site.id);
    return page;
}

HttpResponse Backend::pageInfo(const HttpRequest &request) const
{
    const Account *account = signedIn(request);
    if (!account)
        return Router::ko(401, QStringLiteral("Not signed in"));
    const QString pageId = request.queryValue(QStringLiteral("pageId"));
    if (pageId.isEmpty())
        return Router::ko(400, QStringLiteral("Missing pageId"));
    const Site *site = _store.site(pageId);
    // Someone else's page is answered like a missing one.
    if (!site || site->ownerUid != account->uid)
        return Router::ko(404, QStringLiteral("Page not found"));
    return Router::ok({{QStringLiteral("page"), pageJson(*site)}});
}

HttpResponse Backend::updatePushToken(const HttpRequest &request)
{
    const Account *account = signedIn(request);
    if (!account)
        return Router::ko(200, QStringLiteral("Not signed in"));
    const QString token = request.formValue(QStringLiteral("gcmid"));
    if (token.isEmpty())
        return Router::ko(200, QStringLiteral("Missing gcmid"));
    if (token.size() > 4096)
        return Router::ko(200, QStringLiteral("Invalid gcmid"));
    QString error;
    if (!_store.addPushToken(account->uid, token, &error)) {
        qWarning("devserver: %s", qPrintable(error));
        return Router::ko(500, QStringLiteral("The token could not be stored"));
    }
    return Router::ok({{QStringLiteral("feedback"), QStringLiteral("Token saved")}});
}

HttpResponse Backend::myPages(const HttpRequest &request) const
{
    const Account *account = signedIn(request);
    if (!account)
        return Router::ko(200, QStringLiteral("Not signed in"));
    const QList<const Site *> sites = _store.sitesOf(account->uid);
    const int perPage = positiveInt(request.formValue(QStringLiteral("per_page")), 50, 100);
    const int page = positiveInt(request.formValue(QStringLiteral("page")), 1, 1'000'000);
    QJsonArray pages;
    for (qsizetype i = qsizetype(page - 1) * perPage; i < sites.size() && pages.size() < perPage; ++i)
        pages.append(pageJson(*sites[i]));
    return Router::ok({{QStringLiteral("pages"), pages}, {QStringLiteral("total"), sites.size()}});
}

} // namespace devserver
