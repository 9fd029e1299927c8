#include "secure_storage/keychain_store.h"

#include <engine/channel.h>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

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
        return u"no_keychain"_s;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return u"access_denied"_s;
    default:
        return u"keychain_error"_s;
    }
}

engine::PlatformException failure(const QKeychain::Job &job, const QString &action)
{
    return engine::PlatformException(codeFor(job.error()),
                                     u"Secure storage could not "_s + action
                                         + u" \""_s + job.key()
                                         + u"\": "_s + job.errorString());
}

} // namespace

QString KeychainStore::serviceName()
{
    return u"Vantry Zuno"_s;
}

QCoro::Task<void> KeychainStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(serviceName());
    job.setKey(key);
    job.setTextData(value);
    co_await finish(job);
    if (job.error() != QKeychain::NoError)
        throw failure(job, u"write"_s);
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(serviceName());
    job.setKey(key);
    co_await finish(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw failure(job, u"read"_s);
    co_return job.textData();
}

QCoro::Task<void> KeychainStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(serviceName());
    job.setKey(key);
    co_await finish(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw failure(job, u"delete"_s);
}
