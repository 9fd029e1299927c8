#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace devserver {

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
    QString created;
};

// One site ("page") of an account. `page` holds the fields the app reads, in the form it reads
// them; server-only state belongs in fields of its own so that it is never answered by mistake.
struct Site
{
    QString id;
    qint64 ownerUid = 0;
    QJsonObject page;
};

// Accounts and sites in a data folder ("accounts.json", "sites.json"), written atomically after
// every change. An empty folder is seeded with the demo account and its two sites.
class DataStore
{
public:
    struct DemoAccount
    {
        QString username;
        QString email;
        QString password;
    };
    static DemoAccount demoAccount(); // settings with the demo's defaults

    bool open(const QString &folder, QString *error);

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

    static bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

private:
    bool load(QString *error);
    bool seed(QString *error);
    bool saveAccounts(QString *error) const;
    bool saveSites(QString *error) const;
    Account *findAccount(qint64 uid);

    QString _folder;
    QList<Account> _accounts;
    QList<Site> _sites;
    qint64 _nextUid = 1001;
    qint64 _nextSiteId = 101;
};

} // namespace devserver
