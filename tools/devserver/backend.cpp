/*
 * Maps the dev server's API routes onto a DataStore. Sign-in and registration answer with a
 * freshly issued login key, and the other handlers first resolve the caller through signedIn.
 * Replies are built with Router::ok and Router::ko. Several failures are reported with HTTP status
 * 200 and a message, while profile and page lookups use 401, 400 and 404, and storage failures use
 * 500.
 */
#include "backend.h"

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

std::optional<qint64> parseUid(QStringView text)
{
    // Accepts only 1 to 18 ASCII digits, so the value always fits in qint64, whose maximum has 19
    // digits; signs, spaces and digits from other scripts are refused.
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
    // Unparsable values, zero and negatives give fallback, and larger values are capped; for
    // example, 500 with a max of 100 gives 100.
    return ok && value > 0 ? qMin(value, max) : fallback;
}

} // namespace

Backend::Backend(DataStore &store)
    : _store(store)
{
}

void Backend::install(Router &router)
{
    router.add("POST", u"/api/login/auth/json"_s, [this](const HttpRequest &r) { return login(r); });
    router.add("POST", u"/api/user/register/json"_s, [this](const HttpRequest &r) { return registerUser(r); });
    router.add("GET", u"/api/profile/info/json/"_s, [this](const HttpRequest &r) { return profileInfo(r); });
    router.add("GET", u"/api/admin_page/info/json"_s, [this](const HttpRequest &r) { return pageInfo(r); });
    router.add("POST", u"/api/profile/updateGcmId/json/"_s,
               [this](const HttpRequest &r) { return updatePushToken(r); });
    router.addPlugin(u"website"_s, u"mypages"_s, [this](const HttpRequest &r) { return myPages(r); });
}

const Account *Backend::signedIn(const HttpRequest &request) const
{
    // Query parameters take precedence. The headers are read only when _uid is absent or empty,
    // and then both the uid and the key come from headers.
    QString uidText = request.queryValue(u"_uid"_s);
    QByteArray loginKey = request.queryValue(u"_lkey"_s).toUtf8();
    if (uidText.isEmpty()) {
        uidText = QString::fromLatin1(request.header("uid").trimmed());
        loginKey = request.header("lkey").trimmed();
    }
    const auto uid = parseUid(uidText);
    // A malformed uid, or a key the store does not accept, gives nullptr.
    if (!uid || !_store.checkLoginKey(*uid, loginKey))
        return nullptr;
    return _store.account(*uid);
}

HttpResponse Backend::sessionAnswer(const Account &account, const QString &feedback)
{
    // The account's fields are copied before the store issues a key, so the reply is built from
    // these copies rather than by reading account after the store has been written.
    const qint64 uid = account.uid;
    const QString username = account.username;
    const QString email = account.email;
    QString error;
    const auto loginKey = _store.issueLoginKey(uid, &error);
    if (!loginKey) {
        qWarning("devserver: %s", qPrintable(error));
        // Only a generic message goes to the client; the store's error text is logged.
        return Router::ko(500, u"The session could not be stored"_s);
    }
    return Router::ok({
        {u"feedback"_s, feedback},
        {u"uid"_s, uid},
        {u"login_key"_s, *loginKey},
        {u"username"_s, username},
        {u"email"_s, email},
    });
}

HttpResponse Backend::login(const HttpRequest &request)
{
    // Credentials come from request headers, not from the body; missing and empty values get the
    // same reply.
    if (!request.headers.contains("username") || !request.headers.contains("password"))
        return Router::ko(200, u"Please enter username and password"_s);
    // Only the username is trimmed; the password is used exactly as sent.
    const QString username = QString::fromUtf8(request.header("username")).trimmed();
    const QString password = QString::fromUtf8(request.header("password"));
    if (username.isEmpty() || password.isEmpty())
        return Router::ko(200, u"Please enter username and password"_s);
    const Account *account = _store.authenticate(username, password);
    if (!account)
        return Router::ko(200, u"Invalid username or password"_s);
    return sessionAnswer(*account, u"Signed in"_s);
}

HttpResponse Backend::registerUser(const HttpRequest &request)
{
    // This stand-in has no identity providers: their sign-ins arrive here too and are refused.
    if (request.hasFormField(u"access_token"_s) || request.hasFormField(u"idToken"_s)
        || request.hasFormField(u"google"_s) || request.hasFormField(u"apple"_s)
        || !request.queryValue(u"id_token"_s).isEmpty())
        return Router::ko(200, u"Sign-in with this provider is not available"_s);

    // Email and username are trimmed and the password is kept as sent. When registration fails,
    // the store's error text is returned unchanged.
    const QString email = request.formValue(u"email"_s).trimmed();
    const QString username = request.formValue(u"username"_s).trimmed();
    const QString password = request.formValue(u"password"_s);
    if (email.isEmpty() || username.isEmpty() || password.isEmpty())
        return Router::ko(200, u"Please fill all fields"_s);
    QString error;
    const Account *account = _store.registerAccount(email, username, password, &error);
    if (!account)
        return Router::ko(200, error);
    return sessionAnswer(*account, u"Account created"_s);
}

HttpResponse Backend::profileInfo(const HttpRequest &request) const
{
    const Account *account = signedIn(request);
    if (!account)
        return Router::ko(401, u"Not signed in"_s);
    // Starts from the stored profile, then overwrites uid, username and email from the account,
    // and adds defaults only for keys that are missing.
    QJsonObject profile = account->profile;
    profile.insert(u"uid"_s, account->uid);
    profile.insert(u"username"_s, account->username);
    profile.insert(u"email"_s, account->email);
    for (const char *flag : {"isVantryPayActivated", "isVantryPayRewardsClaimed", "isFollowingRewardsClaimed",
                             "isProfileRewardsClaimed"})
        if (!profile.contains(QLatin1String(flag)))
            profile.insert(QLatin1String(flag), false);
    if (!profile.contains(u"followedPages"_s))
        profile.insert(u"followedPages"_s, 0);
    if (!profile.contains(u"balance"_s))
        profile.insert(u"balance"_s, 0.0);
    return Router::ok(profile);
}

QJsonObject Backend::pageJson(const Site &site)
{
    QJsonObject page = site.page;
    page.insert(u"id"_s, site.id);
    return page;
}

HttpResponse Backend::pageInfo(const HttpRequest &request) const
{
    const Account *account = signedIn(request);
    if (!account)
        return Router::ko(401, u"Not signed in"_s);
    const QString pageId = request.queryValue(u"pageId"_s);
    if (pageId.isEmpty())
        return Router::ko(400, u"Missing pageId"_s);
    const Site *site = _store.site(pageId);
    // Someone else's page is answered like a missing one.
    if (!site || site->ownerUid != account->uid)
        return Router::ko(404, u"Page not found"_s);
    return Router::ok({{u"page"_s, pageJson(*site)}});
}

HttpResponse Backend::updatePushToken(const HttpRequest &request)
{
    const Account *account = signedIn(request);
    if (!account)
        return Router::ko(200, u"Not signed in"_s);
    const QString token = request.formValue(u"gcmid"_s);
    if (token.isEmpty())
        return Router::ko(200, u"Missing gcmid"_s);
    if (token.size() > 4096)
        return Router::ko(200, u"Invalid gcmid"_s);
    QString error;
    if (!_store.addPushToken(account->uid, token, &error)) {
        qWarning("devserver: %s", qPrintable(error));
        return Router::ko(500, u"The token could not be stored"_s);
    }
    return Router::ok({{u"feedback"_s, u"Token saved"_s}});
}

HttpResponse Backend::myPages(const HttpRequest &request) const
{
    const Account *account = signedIn(request);
    if (!account)
        return Router::ko(200, u"Not signed in"_s);
    const QList<const Site *> sites = _store.sitesOf(account->uid);
    // Both values come from form fields. Bad or non-positive input gives 50 per page and page 1,
    // and per_page is capped at 100.
    const int perPage = positiveInt(request.formValue(u"per_page"_s), 50, 100);
    const int page = positiveInt(request.formValue(u"page"_s), 1, 1'000'000);
    QJsonArray pages;
    // Starts at (page - 1) * perPage, computed in qsizetype; for example, page 3 with 50 per page
    // covers entries 100 to 149. A page past the end yields an empty list, while total still
    // reports the full count.
    for (qsizetype i = qsizetype(page - 1) * perPage; i < sites.size() && pages.size() < perPage; ++i)
        pages.append(pageJson(*sites[i]));
    return Router::ok({{u"pages"_s, pages}, {u"total"_s, sites.size()}});
}

} // namespace devserver
