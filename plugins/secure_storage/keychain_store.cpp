#include "secure_storage/keychain_store.h"

#include <engine/channel.h>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

QCoro::Task<void> finish(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    // Listen before starting, in case a backend finishes inside start().
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&done] { done = true; });
    job.start();
    if (!done)
        co_await qCoro(&job, &QKeychain::Job::finished);
}

QString codeFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return QStringLiteral("no_keychain");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("access_denied");
    default:
        return QStringLiteral("keychain_error");
    }
}

engine::PlatformException failure(const QKeychain::Job &job, const QString &action)
{
    return engine::PlatformException(codeFor(job.error()),
                                     QStringLiteral("Secure storage could not ") + action
                                         + QStringLiteral(" \"") + job.key()
                                         + QStringLiteral("\": ") + job.errorString());
}

} // namespace

QString KeychainStore::serviceName()
{
    return QStringLiteral("Vantry Zuno");
}

QCoro::Task<void> KeychainStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(serviceName());
    job.setKey(key);
    job.setTextData(value);
    co_await finish(job);
    if (job.error() != QKeychain::NoError)
        throw failure(job, QStringLiteral("write"));
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(serviceName());
    job.setKey(key);
    co_await finish(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw failure(job, QStringLiteral("read"));
    co_return job.textData();
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(serviceName());
    job.setKey(key);
    co_await finish(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw failure(job, QStringLiteral("delete"));
}
