#include "seed.h"

#include "drive_tokens.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace devserver {

namespace {

const auto demoSeedFolder = QStringLiteral(":/seed");

// A drive path of a seed: relative, without empty, "." or ".." segments, and not in the docs folder.
bool isSafeDrivePath(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments)
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0)))
            return false;
    return segments.first() != QLatin1String("vantry");
}

bool writeDriveFile(const QString &root, const QString &path, const QByteArray &content, QString *error)
{
    if (!isSafeDrivePath(path)) {
        *error = QStringLiteral("the seed names an unsafe drive path: %1").arg(path);
        return false;
    }
    const QString target = QDir(root).filePath(path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(target, file.errorString());
        return false;
    }
    return true;
}

bool copyFolder(const QString &from, const QString &root, QString *error)
{
    if (!QFileInfo(from).isDir()) {
        *error = QStringLiteral("the seed's files_dir %1 is not a folder").arg(from);
        return false;
    }
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(source);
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
    QJsonObject page = json.value(QStringLiteral("page")).toObject();
    page.insert(QStringLiteral("title"), json.value(QStringLiteral("title")).toString(QStringLiteral("No Name")));
    const QString domain = json.value(QStringLiteral("domain")).toString();
    page.remove(QStringLiteral("domain"));
    if (!domain.isEmpty()) {
        if (!isValidDomain(domain) || store.siteByDomain(domain)) {
            *error = QStringLiteral("the seed's domain %1 is not valid or not unique").arg(domain);
            return false;
        }
        page.insert(QStringLiteral("domain"), domain);
    }

    QByteArray digest;
    if (const QString known = json.value(QStringLiteral("token_plain")).toString(); !known.isEmpty())
        digest = driveTokenDigest(known);
    else if (json.value(QStringLiteral("token")).toString() == QLatin1String("issued"))
        digest = driveTokenDigest(newDriveToken()); // handed out once and lost with its answer

    const Site *site = store.addSite(owner.uid, json.value(QStringLiteral("id")).toString(), page, digest, error);
    if (!site)
        return false;
    const QString root = QDir(drivesFolder).filePath(site->id);
    if (!QDir().mkpath(root)) {
        *error = QStringLiteral("cannot create %1").arg(root);
        return false;
    }
    const QJsonObject files = json.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        if (!writeDriveFile(root, it.key(), it.value().toString().toUtf8(), error))
            return false;
    if (const QString dir = json.value(QStringLiteral("files_dir")).toString(); !dir.isEmpty())
        return copyFolder(QDir(seedFolder).filePath(dir), root, error);
    return true;
}

} // namespace

QJsonObject Seed::demo(QString *seedFolder)
{
    *seedFolder = demoSeedFolder;
    QFile file(QDir(demoSeedFolder).filePath(QStringLiteral("demo.json")));
    file.open(QIODevice::ReadOnly);
    QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
    // The demo account's name, e-mail and password are settings.
    QJsonArray accounts = seed.value(QStringLiteral("accounts")).toArray();
    QJsonObject demo = accounts.first().toObject();
    const DataStore::DemoAccount settings = DataStore::demoAccount();
    demo.insert(QStringLiteral("username"), settings.username);
    demo.insert(QStringLiteral("email"), settings.email);
    demo.insert(QStringLiteral("password"), settings.password);
    accounts.replace(0, demo);
    seed.insert(QStringLiteral("accounts"), accounts);
    return seed;
}

std::optional<QJsonObject> Seed::read(const QString &path, QString *seedFolder, QString *error)
{
    std::optional<QJsonObject> seed = readJsonFile(path, error, QStringLiteral("the seed "));
    if (seed)
        *seedFolder = QFileInfo(path).absolutePath();
    return seed;
}

bool Seed::apply(const QJsonObject &seed, const QString &seedFolder, DataStore &store, const QString &drivesFolder,
                 QString *error)
{
    for (const QJsonValue &value : seed.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject json = value.toObject();
        const Account *account = store.addAccount(
            json.value(QStringLiteral("username")).toString(), json.value(QStringLiteral("email")).toString(),
            json.value(QStringLiteral("password")).toString(), json.value(QStringLiteral("profile")).toObject(),
            json.value(QStringLiteral("plan")).toObject(), error);
        if (!account) {
            error->prepend(QStringLiteral("seed account: "));
            return false;
        }
        const Account owner = *account;
        for (const QJsonValue &site : json.value(QStringLiteral("sites")).toArray())
            if (!applySite(site.toObject(), owner, seedFolder, store, drivesFolder, error))
                return false;
    }
    return true;
}

} // namespace devserver
