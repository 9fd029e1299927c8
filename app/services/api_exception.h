#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A refusal of the backend. Its text form is the message alone: screens show it as it is and
// callers search it for markers such as "needs_domain".
class ApiException : public std::exception
{
public:
    explicit ApiException(QString message = QStringLiteral("An error occurred"))
        : _message(std::move(message)), _what(_message.toUtf8())
    {
    }

    const QString &message() const { return _message; }
    QString toString() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// The text form of any failure of this code base: its message (every exception here keeps
// what() equal to its message).
inline QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}
