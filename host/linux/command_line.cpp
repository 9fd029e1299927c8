/*
 * Skips argv[0] and decodes each remaining argument as UTF-8, keeping its original bytes only when
 * decoding reports no error.
 */
#include "command_line.h"

#include <QStringDecoder>

namespace {
QByteArray utf8OrEmpty(const char *text)
{
    const QByteArray bytes(text);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    // The decoded text serves only the error check; an invalid sequence yields an empty
    // QByteArray.
    return decoder.hasError() ? QByteArray() : bytes;
}
} // namespace

QByteArrayList commandLineArgumentsUtf8(int argc, const char *const *argv)
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(utf8OrEmpty(argv[i]));
    return arguments;
}
