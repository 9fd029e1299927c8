/*
 * Fills a fresh DataStore from a JSON seed. Each entry of "accounts" becomes an account, and each
 * of its "sites" becomes a site owned by that account. The site's drive folder under the drives
 * folder receives the files given inline in "files" and those copied from "files_dir". Seed::read
 * and Seed::demo load the JSON and report the folder it came from, which apply needs to resolve
 * files_dir. The first failure stops apply and leaves its message in *error.
 */
#include "seed.h"

#include "drive_tokens.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// A Qt resource path, so the demo seed is built into the program.
const auto demoSeedFolder = u":/seed"_s;

// An unset or empty variable falls back to the given default.
QString setting(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// A drive path of a seed: relative, without empty, "." or ".." segments, and not in the docs folder.
bool isSafeDrivePath(const QString &path)
{
    // Checked segment by segment: "docs/a.txt" passes, while "/a" (empty first segment), "a//b",
    // "../x" and a segment with a backslash fail. A path whose first segment is the name compared
    // below is refused.
    const QStringList segments = path.split(u'/');
    for (const QString &segment : segments)
        if (segment.isEmpty() || segment == u"."_s || segment == u".."_s
            || segment.contains(u'\\') || segment.contains(QChar(0)))
            return false;
    return segments.first() != u"vantry"_s;
}

bool writeDriveFile(const QString &root, const QString &path, const QByteArray &content, QString *error)
{
    if (!isSafeDrivePath(path)) {
        *error = u"the seed names an unsafe drive path: %1"_s.arg(path);
        return false;
    }
    const QString target = QDir(root).filePath(path);
    // Missing parent folders are created. QSaveFile replaces the target only on commit, so a
    // failed write leaves no partial file.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = u"cannot write %1: %2"_s.arg(target, file.errorString());
        return false;
    }
    return true;
}

bool copyFolder(const QString &from, const QString &root, QString *error)
{
    if (!QFileInfo(from).isDir()) {
        *error = u"the seed's files_dir %1 is not a folder"_s.arg(from);
        return false;
    }
    // Hidden files are included and subfolders are walked. Each file keeps its path relative to
    // from, so it passes the same path check as an inline file.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = u"cannot read %1"_s.arg(source);
            return false;
        }
        if (!writeDriveFile(root, QDir(from).relativeFilePath(source), file.readAll(), error))
            return false;
    }
    return true;
}

bool applySite(const QJsonObject &json, const Account &owner, const QString &seedFolder, DataStore &store,
               const QString &drivesFolder, QString *error)
{
    // The seed's title, or "No Name", is written into the page. A domain inside page is dropped;
    // only the top-level domain is used, after checking that it is valid and not used by another
    // site.
    QJsonObject page = json.value(u"page"_s).toObject();
    page.insert(u"title"_s, json.value(u"title"_s).toString(u"No Name"_s));
    const QString domain = json.value(u"domain"_s).toString();
    page.remove(u"domain"_s);
    if (!domain.isEmpty()) {
        if (!isValidDomain(domain) || store.siteByDomain(domain)) {
            *error = u"the seed's domain %1 is not valid or not unique"_s.arg(domain);
            return false;
        }
        page.insert(u"domain"_s, domain);
    }

    QByteArray digest;
    // token_plain gives a known token whose digest is stored. A token of "issued" stores the
    // digest of a newly made token that is not kept. Otherwise the digest stays empty.
    if (const QString known = json.value(u"token_plain"_s).toString(); !known.isEmpty())
        digest = driveTokenDigest(known);
    else if (json.value(u"token"_s).toString() == u"issued"_s)
        digest = driveTokenDigest(newDriveToken()); // handed out once and lost with its answer

    const Site *site = store.addSite(owner.uid, json.value(u"id"_s).toString(), page, digest, error);
    if (!site)
        return false;
    // The drive folder is created even when the seed lists no files for the site.
    const QString root = QDir(drivesFolder).filePath(site->id);
    if (!QDir().mkpath(root)) {
        *error = u"cannot create %1"_s.arg(root);
        return false;
    }
    const QJsonObject files = json.value(u"files"_s).toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        if (!writeDriveFile(root, it.key(), it.value().toString().toUtf8(), error))
            return false;
    // files_dir is resolved against the folder of the seed file.
    if (const QString dir = json.value(u"files_dir"_s).toString(); !dir.isEmpty())
        return copyFolder(QDir(seedFolder).filePath(dir), root, error);
    return true;
}

} // namespace

std::optional<QJsonObject> Seed::demo(QString *seedFolder, QString *error)
{
    std::optional<QJsonObject> seed = read(QDir(demoSeedFolder).filePath(u"demo.json"_s), seedFolder, error);
    if (!seed)
        return seed;
    // The demo account's name, e-mail and password are settings.
    QJsonArray accounts = seed->value(u"accounts"_s).toArray();
    if (accounts.isEmpty()) {
        *error = u"the demo seed has no account"_s;
        return std::nullopt;
    }
    // Only the first account gets the settings; any other accounts stay as the seed has them.
    QJsonObject demo = accounts.first().toObject();
    demo.insert(u"username"_s, setting("VANTRY_DEVSERVER_DEMO_USERNAME", "demo"));
    demo.insert(u"email"_s, setting("VANTRY_DEVSERVER_DEMO_EMAIL", "demo@vantry.test"));
    demo.insert(u"password"_s, setting("VANTRY_DEVSERVER_DEMO_PASSWORD", "demo1234"));
    accounts.replace(0, demo);
    seed->insert(u"accounts"_s, accounts);
    return seed;
}

std::optional<QJsonObject> Seed::read(const QString &path, QString *seedFolder, QString *error)
{
    std::optional<QJsonObject> seed = readJsonFile(path, error, u"the seed "_s);
    // *seedFolder is set only when the file was read.
    if (seed)
        *seedFolder = QFileInfo(path).absolutePath();
    return seed;
}

bool Seed::apply(const QJsonObject &seed, const QString &seedFolder, DataStore &store, const QString &drivesFolder,
                 QString *error)
{
    for (const QJsonValue &value : seed.value(u"accounts"_s).toArray()) {
        const QJsonObject json = value.toObject();
        const Account *account = store.addAccount(
            json.value(u"username"_s).toString(), json.value(u"email"_s).toString(),
            json.value(u"password"_s).toString(), json.value(u"profile"_s).toObject(),
            json.value(u"plan"_s).toObject(), error);
        if (!account) {
            // Account errors get this prefix; errors from sites are passed on unchanged.
            error->prepend(u"seed account: "_s);
            return false;
        }
        const Account owner = *account;
        for (const QJsonValue &site : json.value(u"sites"_s).toArray())
            if (!applySite(site.toObject(), owner, seedFolder, store, drivesFolder, error))
                return false;
    }
    return true;
}

} // namespace devserver
