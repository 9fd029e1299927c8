/*
 * Keeps the dev server's accounts and sites in memory and mirrors them into two JSON files in a
 * data folder: open() loads them once, and each mutating method changes the in-memory list, saves
 * the whole file, and restores the previous state when the save fails. Accounts carry PBKDF2
 * password digests and SHA-256 digests of login keys and push tokens, never the clear values.
 * Sites hold the page object the app reads plus server-only drive state kept outside it. Lookups
 * hand out pointers into the QLists, so a pointer stays valid only until that list next grows or
 * shrinks.
 */
#include "data_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// PBKDF2 rounds for every newly made password digest; stored digests keep their own count, so
// changing this only affects new passwords.
constexpr int passwordIterations = 100'000;
// Length in bytes of a PBKDF2 output; fromJson rejects stored hashes of any other size.
constexpr int keyLength = 32;
// Per-account caps; issuing beyond them drops the oldest entries first.
constexpr qsizetype maxLoginKeys = 20;
constexpr qsizetype maxPushTokens = 10;
constexpr int formatVersion = 1;

const auto accountsFile = u"accounts.json"_s;
const auto sitesFile = u"sites.json"_s;

// Fills count bytes from the system's cryptographically secure generator.
QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QByteArray sha256(QByteArrayView data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// UTC time in ISO 8601 form, used for the account's creation stamp.
QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

// Byte lists are stored as JSON arrays of base64 strings; the reverse overload below skips any
// non-string entry rather than failing.
QJsonArray base64List(const QList<QByteArray> &list)
{
    QJsonArray out;
    for (const QByteArray &item : list)
        out.append(QString::fromLatin1(item.toBase64()));
    return out;
}

QList<QByteArray> base64List(const QJsonArray &array)
{
    QList<QByteArray> out;
    for (const QJsonValue &item : array)
        if (item.isString())
            out.append(QByteArray::fromBase64(item.toString().toLatin1()));
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed write
// leaves the previous file intact.
bool writeJsonFile(const QString &path, const QJsonObject &object, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = u"cannot write %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    // Asks for owner-only read and write, since the file holds password and key digests.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        *error = u"cannot write %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    return true;
}

QJsonObject accountToJson(const Account &account)
{
    return {
        {u"uid"_s, account.uid},
        {u"username"_s, account.username},
        {u"email"_s, account.email},
        {u"password"_s, account.password.toJson()},
        {u"login_key_sha256"_s, base64List(account.loginKeyHashes)},
        {u"push_token_sha256"_s, base64List(account.pushTokenHashes)},
        {u"profile"_s, account.profile},
        {u"plan"_s, account.plan},
        {u"created"_s, account.created},
    };
}

// Rejects an account without a positive uid, a username or a readable password digest; missing
// lists simply load empty.
std::optional<Account> accountFromJson(const QJsonObject &json)
{
    Account account;
    account.uid = json.value(u"uid"_s).toInteger(0);
    account.username = json.value(u"username"_s).toString();
    account.email = json.value(u"email"_s).toString();
    const auto password = PasswordHash::fromJson(json.value(u"password"_s).toObject());
    if (account.uid <= 0 || account.username.isEmpty() || !password)
        return std::nullopt;
    account.password = *password;
    account.loginKeyHashes = base64List(json.value(u"login_key_sha256"_s).toArray());
    account.pushTokenHashes = base64List(json.value(u"push_token_sha256"_s).toArray());
    account.profile = json.value(u"profile"_s).toObject();
    account.plan = json.value(u"plan"_s).toObject();
    // An account stored without a plan is given the default plan, so the plan status always has
    // something to answer.
    if (account.plan.isEmpty())
        account.plan = DataStore::defaultPlan();
    account.created = json.value(u"created"_s).toString();
    return account;
}

QJsonObject siteToJson(const Site &site)
{
    QJsonObject json{
        {u"id"_s, site.id},
        {u"owner_uid"_s, site.ownerUid},
        {u"page"_s, site.page},
    };
    if (!site.driveTokenDigest.isEmpty())
        json.insert(u"drive_token_sha1"_s, QString::fromLatin1(site.driveTokenDigest.toBase64()));
    if (site.drivePort != 0)
        json.insert(u"drive_port"_s, site.drivePort);
    return json;
}

// A site needs an id and a positive owner; a drive token digest, when present, must be 20 bytes,
// the size of a SHA-1 digest.
std::optional<Site> siteFromJson(const QJsonObject &json)
{
    Site site;
    site.id = json.value(u"id"_s).toString();
    site.ownerUid = json.value(u"owner_uid"_s).toInteger(0);
    site.page = json.value(u"page"_s).toObject();
    site.driveTokenDigest = QByteArray::fromBase64(json.value(u"drive_token_sha1"_s).toString().toLatin1());
    const int port = json.value(u"drive_port"_s).toInt(0);
    // An out-of-range port is not an error: it is read as 0, meaning no drive address has been
    // handed out.
    site.drivePort = port > 0 && port <= 65535 ? quint16(port) : 0;
    if (site.id.isEmpty() || site.ownerUid <= 0
        || (!site.driveTokenDigest.isEmpty() && site.driveTokenDigest.size() != 20))
        return std::nullopt;
    return site;
}

// Returns the first problem as a user-facing message, or an empty string when the input is
// acceptable; the caller treats empty as valid.
QString validateRegistration(const QString &email, const QString &username, const QString &password)
{
    static const QRegularExpression emailPattern(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    static const QRegularExpression usernamePattern(u"^[A-Za-z0-9._-]{3,32}$"_s);
    if (email.size() > 254 || !emailPattern.match(email).hasMatch())
        return u"Please enter a valid e-mail address"_s;
    if (!usernamePattern.match(username).hasMatch())
        return u"The username needs 3 to 32 letters, digits, dots, dashes or underscores"_s;
    // Length is counted in UTF-16 code units, so a character outside the BMP counts as two.
    if (password.size() < 6)
        return u"The password needs at least 6 characters"_s;
    if (password.size() > 1024)
        return u"The password is too long"_s;
    return {};
}

} // namespace

// what is prefixed to the path in error messages, letting callers name the file's role.
std::optional<QJsonObject> readJsonFile(const QString &path, QString *error, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read %1%2: %3"_s.arg(what, path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A missing or malformed document and a valid document whose top level is not an object are
    // both refused here.
    if (!document.isObject()) {
        *error = u"%1%2 is not a JSON object (%3)"_s.arg(what, path, parseError.errorString());
        return std::nullopt;
    }
    return document.object();
}

PasswordHash PasswordHash::make(const QString &password)
{
    PasswordHash out;
    out.iterations = passwordIterations;
    // A fresh 16-byte salt per digest, so equal passwords produce different stored hashes.
    out.salt = randomBytes(16);
    out.hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), out.salt,
                                                  out.iterations, keyLength);
    return out;
}

// Re-derives with the stored salt and iteration count, then compares without early exit.
bool PasswordHash::matches(const QString &password) const
{
    const QByteArray candidate = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                                                    salt, iterations, keyLength);
    return DataStore::constantTimeEquals(candidate, hash);
}

QJsonObject PasswordHash::toJson() const
{
    return {
        {u"scheme"_s, u"pbkdf2-hmac-sha256"_s},
        {u"iterations"_s, iterations},
        {u"salt"_s, QString::fromLatin1(salt.toBase64())},
        {u"hash"_s, QString::fromLatin1(hash.toBase64())},
    };
}

// Only the one scheme written by toJson is read; any other scheme, a non-positive iteration count,
// an empty salt or a hash not 32 bytes long yields none.
std::optional<PasswordHash> PasswordHash::fromJson(const QJsonObject &json)
{
    if (json.value(u"scheme"_s).toString() != u"pbkdf2-hmac-sha256"_s)
        return std::nullopt;
    PasswordHash out;
    out.iterations = json.value(u"iterations"_s).toInt(0);
    out.salt = QByteArray::fromBase64(json.value(u"salt"_s).toString().toLatin1());
    out.hash = QByteArray::fromBase64(json.value(u"hash"_s).toString().toLatin1());
    if (out.iterations < 1 || out.salt.isEmpty() || out.hash.size() != keyLength)
        return std::nullopt;
    return out;
}

QJsonObject DataStore::defaultPlan()
{
    return {
        {u"plan"_s, u"free"_s},
        {u"storage_bytes"_s, qint64(104857600)},
        {u"pack"_s, u"free"_s},
        {u"ai_daily_limit"_s, 10},
    };
}

// Differing lengths return at once; for equal lengths every byte is XOR-ed into diff so the time
// does not depend on where the first mismatch is.
bool DataStore::constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Creates the folder if needed and limits it to its owner; a folder without accounts.json is
// marked fresh and nothing is loaded, even if sites.json exists.
bool DataStore::open(const QString &folder, QString *error)
{
    _folder = folder;
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        *error = u"cannot create the data folder %1"_s.arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _fresh = !dir.exists(accountsFile);
    return _fresh || load(error);
}

// Stops at the first unreadable account or site, leaving the error in *error; entries read before
// it stay in the lists.
bool DataStore::load(QString *error)
{
    const auto accounts = readJsonFile(QDir(_folder).filePath(accountsFile), error);
    if (!accounts)
        return false;
    for (const QJsonValue &value : accounts->value(u"accounts"_s).toArray()) {
        const auto account = accountFromJson(value.toObject());
        if (!account) {
            *error = u"%1 holds an unreadable account"_s.arg(accountsFile);
            return false;
        }
        _accounts.append(*account);
        // The next uid ends above every stored uid and at least at the saved counter: uids 1001
        // and 1005 with next_uid 1003 give 1006.
        _nextUid = qMax(_nextUid, account->uid + 1);
    }
    _nextUid = qMax(_nextUid, accounts->value(u"next_uid"_s).toInteger(0));

    // The sites file is optional, since a store can have accounts before any site.
    if (!QDir(_folder).exists(sitesFile))
        return true;
    const auto sites = readJsonFile(QDir(_folder).filePath(sitesFile), error);
    if (!sites)
        return false;
    for (const QJsonValue &value : sites->value(u"sites"_s).toArray()) {
        const auto site = siteFromJson(value.toObject());
        if (!site) {
            *error = u"%1 holds an unreadable site"_s.arg(sitesFile);
            return false;
        }
        _sites.append(*site);
        // A non-numeric id converts to 0 and so only proposes 1, which never beats the starting
        // value of 101.
        _nextSiteId = qMax(_nextSiteId, site->id.toLongLong() + 1);
    }
    _nextSiteId = qMax(_nextSiteId, sites->value(u"next_site_id"_s).toInteger(0));
    return true;
}

bool DataStore::saveAccounts(QString *error) const
{
    QJsonArray accounts;
    for (const Account &account : _accounts)
        accounts.append(accountToJson(account));
    return writeJsonFile(QDir(_folder).filePath(accountsFile),
                         {{u"format"_s, formatVersion},
                          {u"next_uid"_s, _nextUid},
                          {u"accounts"_s, accounts}},
                         error);
}

bool DataStore::saveSites(QString *error) const
{
    QJsonArray sites;
    for (const Site &site : _sites)
        sites.append(siteToJson(site));
    return writeJsonFile(QDir(_folder).filePath(sitesFile),
                         {{u"format"_s, formatVersion},
                          {u"next_site_id"_s, _nextSiteId},
                          {u"sites"_s, sites}},
                         error);
}

Account *DataStore::findAccount(qint64 uid)
{
    for (Account &account : _accounts)
        if (account.uid == uid)
            return &account;
    return nullptr;
}

const Account *DataStore::account(qint64 uid) const
{
    // The non-const lookup only reads, so casting away const here changes nothing.
    return const_cast<DataStore *>(this)->findAccount(uid);
}

const Account *DataStore::authenticate(const QString &login, const QString &password) const
{
    const Account *found = nullptr;
    // Username and e-mail are matched case-insensitively, and the first account matching either
    // wins.
    for (const Account &account : _accounts) {
        if (account.username.compare(login, Qt::CaseInsensitive) == 0
            || account.email.compare(login, Qt::CaseInsensitive) == 0) {
            found = &account;
            break;
        }
    }
    if (!found) {
        // Same work as for a known name, so the answer time does not tell which names exist.
        static const PasswordHash dummy = PasswordHash::make(u"dummy password"_s);
        dummy.matches(password);
        return nullptr;
    }
    return found->password.matches(password) ? found : nullptr;
}

std::optional<QString> DataStore::issueLoginKey(qint64 uid, QString *error)
{
    Account *account = findAccount(uid);
    if (!account) {
        *error = u"no such account"_s;
        return std::nullopt;
    }
    // 32 random bytes hex-encoded give a 64-character key; only its SHA-256 is kept, so the clear
    // key exists only in the return value.
    const QString key = QString::fromLatin1(randomBytes(32).toHex());
    const QList<QByteArray> before = account->loginKeyHashes;
    account->loginKeyHashes.append(sha256(key.toLatin1()));
    // With 20 keys already stored, issuing a 21st drops the oldest, which then stops working.
    while (account->loginKeyHashes.size() > maxLoginKeys)
        account->loginKeyHashes.removeFirst();
    // The previous key list is restored if the save fails, so memory never holds a key the file
    // lacks.
    if (!saveAccounts(error)) {
        account->loginKeyHashes = before;
        return std::nullopt;
    }
    return key;
}

bool DataStore::checkLoginKey(qint64 uid, QByteArrayView loginKey) const
{
    const Account *found = account(uid);
    if (!found || loginKey.isEmpty())
        return false;
    const QByteArray candidate = sha256(loginKey);
    bool match = false;
    // The comparison runs first on each pass, so every stored hash is checked even after a match.
    for (const QByteArray &hash : found->loginKeyHashes)
        match = constantTimeEquals(candidate, hash) || match;
    return match;
}

const Account *DataStore::registerAccount(const QString &email, const QString &username, const QString &password,
                                          QString *error)
{
    // Validation runs before the duplicate scan, so malformed input is reported even when it also
    // collides.
    if (const QString problem = validateRegistration(email, username, password); !problem.isEmpty()) {
        *error = problem;
        return nullptr;
    }
    for (const Account &account : std::as_const(_accounts)) {
        // A username equal to an existing e-mail also counts as taken, so a login string can never
        // name two accounts.
        if (account.username.compare(username, Qt::CaseInsensitive) == 0
            || account.email.compare(username, Qt::CaseInsensitive) == 0) {
            *error = u"This username is already taken"_s;
            return nullptr;
        }
        if (account.email.compare(email, Qt::CaseInsensitive) == 0) {
            *error = u"This e-mail address is already registered"_s;
            return nullptr;
        }
    }
    Account account;
    // The uid is consumed before saving and not handed back on failure, so a failed registration
    // never leads to uid reuse.
    account.uid = _nextUid++;
    account.username = username;
    account.email = email;
    account.password = PasswordHash::make(password);
    account.plan = defaultPlan();
    account.created = now();
    _accounts.append(account);
    QString saveError;
    if (!saveAccounts(&saveError)) {
        _accounts.removeLast();
        // The detailed save error goes only to the log; the caller gets a generic message.
        qWarning("devserver: %s", qPrintable(saveError));
        *error = u"The account could not be stored"_s;
        return nullptr;
    }
    return &_accounts.last();
}

// Pointers into _sites, valid until the site list next changes.
QList<const Site *> DataStore::sitesOf(qint64 uid) const
{
    QList<const Site *> out;
    for (const Site &site : _sites)
        if (site.ownerUid == uid)
            out.append(&site);
    return out;
}

const Site *DataStore::site(const QString &id) const
{
    return const_cast<DataStore *>(this)->findSite(id);
}

bool DataStore::addPushToken(qint64 uid, const QString &token, QString *error)
{
    Account *account = findAccount(uid);
    if (!account) {
        *error = u"no such account"_s;
        return false;
    }
    const QByteArray hash = sha256(token.toUtf8());
    // A token already registered succeeds without saving and without moving it in the list.
    if (account->pushTokenHashes.contains(hash))
        return true;
    const QList<QByteArray> before = account->pushTokenHashes;
    account->pushTokenHashes.append(hash);
    // More than 10 tokens drops the oldest; a failed save restores the previous list.
    while (account->pushTokenHashes.size() > maxPushTokens)
        account->pushTokenHashes.removeFirst();
    if (!saveAccounts(error)) {
        account->pushTokenHashes = before;
        return false;
    }
    return true;
}

} // namespace devserver

namespace devserver {

// Goes through registerAccount, so seeded accounts obey the same validation and uniqueness rules;
// note that username comes first here but second there.
const Account *DataStore::addAccount(const QString &username, const QString &email, const QString &password,
                                     const QJsonObject &profile, const QJsonObject &plan, QString *error)
{
    const Account *account = registerAccount(email, username, password, error);
    if (!account)
        return nullptr;
    Account *stored = findAccount(account->uid);
    // The profile and a non-empty plan are applied after the first save and stored by a second
    // one.
    stored->profile = profile;
    if (!plan.isEmpty())
        stored->plan = plan;
    return saveAccounts(error) ? stored : nullptr;
}

const Site *DataStore::addSite(qint64 ownerUid, const QString &id, const QJsonObject &page,
                               const QByteArray &tokenDigest, QString *error)
{
    Site site;
    // An empty id takes the next free number, e.g. "101" in a store whose sites counter is still
    // at its start.
    site.id = id.isEmpty() ? QString::number(_nextSiteId) : id;
    // The owner must exist and the id must be unused; the message names the id either way.
    if (!findAccount(ownerUid) || site.id.isEmpty() || this->site(site.id)) {
        *error = u"site %1: no such owner, or the id is taken"_s.arg(site.id);
        return nullptr;
    }
    bool numeric = false;
    const qint64 number = site.id.toLongLong(&numeric);
    // A numeric id given by the caller pushes the counter past it: id "250" with the counter at
    // 101 makes it 251.
    if (numeric)
        _nextSiteId = qMax(_nextSiteId, number + 1);
    site.ownerUid = ownerUid;
    site.page = page;
    site.driveTokenDigest = tokenDigest;
    _sites.append(site);
    if (!saveSites(error)) {
        _sites.removeLast();
        return nullptr;
    }
    return &_sites.last();
}

QList<const Site *> DataStore::sites() const
{
    QList<const Site *> out;
    for (const Site &site : _sites)
        out.append(&site);
    return out;
}

// An empty domain never matches, so sites without a domain cannot be found this way.
const Site *DataStore::siteByDomain(const QString &domain) const
{
    for (const Site &site : _sites)
        if (!domain.isEmpty() && site.domain().compare(domain, Qt::CaseInsensitive) == 0)
            return &site;
    return nullptr;
}

Site *DataStore::findSite(const QString &id)
{
    for (Site &site : _sites)
        if (site.id == id)
            return &site;
    return nullptr;
}

bool DataStore::changeSite(const QString &siteId, const std::function<void(Site &)> &change, QString *error)
{
    Site *site = findSite(siteId);
    if (!site) {
        *error = u"no such site"_s;
        return false;
    }
    // The whole site is copied before the change, so any change the callback makes is undone if
    // saving fails.
    const Site before = *site;
    change(*site);
    if (!saveSites(error)) {
        *site = before;
        return false;
    }
    return true;
}

bool DataStore::setDriveTokenDigest(const QString &siteId, const QByteArray &digest, QString *error)
{
    return changeSite(siteId, [&](Site &site) { site.driveTokenDigest = digest; }, error);
}

bool DataStore::setDrivePort(const QString &siteId, quint16 port, QString *error)
{
    return changeSite(siteId, [&](Site &site) { site.drivePort = port; }, error);
}

// Changing the domain also clears the drive token digest, so a token issued for the old domain no
// longer matches.
bool DataStore::moveDomain(const QString &siteId, const QString &domain, QString *error)
{
    return changeSite(siteId, [&](Site &site) {
        site.page.insert(u"domain"_s, domain);
        site.driveTokenDigest.clear();
    }, error);
}

} // namespace devserver
