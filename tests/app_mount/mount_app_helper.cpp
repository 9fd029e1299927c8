// Plays the app in a process of its own for the mount tests: mounts one site, then ends normally
// with the mount left running, as the app does when its window closes. The credentials (and what
// the keychain held before, "stored") come on the standard input (never on the command line);
// what the secure storage held at the end is written to the file named there, so the next "run"
// can start from it, as it would from the system's keychain.
#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "temporary_preferences.h"

#include <services/desktop_mount_service.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream input(stdin);
    const QJsonObject job = QJsonDocument::fromJson(input.readAll().toUtf8()).object();
    TestSupport::TemporaryPreferences preferences;
    preferences.openFresh();
    TestSupport::installSecureStorage();
    // What the keychain held before this run (an earlier run's records and their index).
    const QJsonObject earlier = job.value(u"stored"_s).toObject();
    for (auto it = earlier.begin(); it != earlier.end(); ++it)
        TestSupport::secureValues().insert(it.key(), it.value().toString());

    const DriveCredentials credentials{job.value(u"pageId"_s).toString(), job.value(u"url"_s).toString(),
                                       job.value(u"user"_s).toString(), job.value(u"token"_s).toString()};
    try {
        TestSupport::runToEnd(DesktopMountService::instance().mountSite(credentials));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mount failed: %s\n", e.what());
        return 1;
    }

    QJsonObject stored;
    const auto &values = TestSupport::secureValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        stored.insert(it.key(), it.value());
    QFile out(job.value(u"storeFile"_s).toString());
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(QJsonDocument(stored).toJson()) < 0)
        return 2;
    out.close();
    std::printf("mounted\n");
    return 0; // every object of the app goes now; the mount stays
}
