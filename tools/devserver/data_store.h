#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace devserver {

// The JSON object in a file; none, with *error set ("cannot read <what><path>: ..."), otherwise.
std::optional<QJsonObject> readJsonFile(const QString &path, QString *error, const QString &what = {});

// A salted PBKDF2-HMAC-SHA256 digest; the clear password is never kept.
struct PasswordHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;

    static PasswordHash make(const QString &password);
    bool matches(const QString &password) const;
    QJsonObject toJson() const;
    static std::optional<PasswordHash> fromJson(const QJsonObject &json);
};

struct Account
{
    qint64 uid = 0;
    QString username;
    QString email;
    PasswordHash password;
    QList<QByteArray> loginKeyHashes;  // SHA-256 of each issued login key, newest last
    QList<QByteArray> pushTokenHashes; // SHA-256 of each registered push token
    QJsonObject profile;               // extra profile fields answered as they are ("name", "city", ...)
    QJsonObject plan;                  // the storage plan, answered as it is by the plan status
    QString created;
};

// One site ("page") of an account. `page` holds the fields the app reads, in the form it reads
// them; server-only state belongs in fields of its own so that it is never answered by mistake.
struct Site
{
    QString id;
    qint64 ownerUid = 0;
    QJsonObject page;
    // SHA-1 of the drive token, which the drive's guard compares; empty while no token has been
    // issued. Tokens are 192 random bits, so an unsalted digest gives nothing away.
    QByteArray driveTokenDigest;
    quint16 drivePort = 0; // the drive's address last handed out, kept so that it survives a restart

    QString domain() const { return page.value(QStringLiteral("domain")).toString(); }
    QString title() const { return page.value(QStringLiteral("title")).toString(); }
};

// Accounts and sites in a data folder ("accounts.json", "sites.json"), written atomically after
// every change. A fresh folder is filled by the seed (seed.h).
class DataStore
{
public:
    static QJsonObject defaultPlan();

    // Loads the folder; a folder without accounts is fresh and stays empty until seeded.
    bool open(const QString &folder, QString *error);
    bool isFresh() const { return _fresh; }
    const QString &folder() const { return _folder; }

    // The account whose user name or e-mail matches (case-insensitive) and whose password is right.
    const Account *authenticate(const QString &login, const QString &password) const;
    // A fresh login key for the account; only its hash is stored.
    std::optional<QString> issueLoginKey(qint64 uid, QString *error);
    bool checkLoginKey(qint64 uid, QByteArrayView loginKey) const;

    // The new account, or none with the reason in *error.
    const Account *registerAccount(const QString &email, const QString &username, const QString &password,
                                   QString *error);

    const Account *account(qint64 uid) const;
    QList<const Site *> sitesOf(qint64 uid) const;
    const Site *site(const QString &id) const;

    bool addPushToken(qint64 uid, const QString &token, QString *error);

    // Seeding: an account (plan empty: the default plan) and a site of it (id empty: the next free one).
    const Account *addAccount(const QString &username, const QString &email, const QString &password,
                              const QJsonObject &profile, const QJsonObject &plan, QString *error);
    const Site *addSite(qint64 ownerUid, const QString &id, const QJsonObject &page, const QByteArray &tokenDigest,
                        QString *error);

    QList<const Site *> sites() const;
    const Site *siteByDomain(const QString &domain) const;
    bool setDriveTokenDigest(const QString &siteId, const QByteArray &digest, QString *error);
    bool setDrivePort(const QString &siteId, quint16 port, QString *error);
    // The site's new domain; the drive token is forgotten with the old one.
    bool moveDomain(const QString &siteId, const QString &domain, QString *error);

    static bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

private:
    bool load(QString *error);
    bool saveAccounts(QString *error) const;
    bool saveSites(QString *error) const;
    Account *findAccount(qint64 uid);
    Site *findSite(const QString &id);
    // Applies change to the site and saves; undone when saving fails.
    bool changeSite(const QString &siteId, const std::function<void(Site &)> &change, QString *error);

    QString _folder;
    bool _fresh = false;
    QList<Account> _accounts;
    QList<Site> _sites;
    qint64 _nextUid = 1001;
    qint64 _nextSiteId = 101;
};

} // namespace devserver
