/*
 * Makes drive tokens, derives the SHA-1 digests that are kept and compared, and checks the host
 * names used as site users.
 */
#include "drive_tokens.h"

#include "data_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace devserver {

QString newDriveToken()
{
    // 24 bytes fill 32 Base64 characters exactly, so no padding is ever dropped.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray driveTokenDigest(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha1);
}

bool isDriveToken(QByteArrayView presented, const QByteArray &digest)
{
    // The presented bytes are hashed as given, with no text conversion, then compared with
    // DataStore's constant-time equality.
    return DataStore::constantTimeEquals(QCryptographicHash::hash(presented, QCryptographicHash::Sha1), digest);
}

bool isValidDomain(const QString &domain)
{
    if (domain.isEmpty() || domain.size() > 253)
        return false;
    // "a.b-c.org" passes; "a..org" (empty label), "-a.org" and "A.org" (upper case) fail.
    for (const QString &label : domain.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label)
            if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
                return false;
    }
    return true;
}

} // namespace devserver
