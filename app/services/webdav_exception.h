#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The failure of every WebDAVService operation; its text form is the message alone, written for the user.
class WebDAVException : public std::exception
{
public:
    explicit WebDAVException(QString message) : _message(std::move(message)), _what(_message.toUtf8()) {}

    const QString &message() const { return _message; }
    QString toString() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// An answer that cannot be read (not UTF-8, not well-formed XML, a broken percent-escape in an href).
// Deliberately not a WebDAVException: the server spoke, but not in a form we understand.
class WebDAVParseError : public std::exception
{
public:
    explicit WebDAVParseError(QString message) : _message(std::move(message)), _what(_message.toUtf8()) {}

    const QString &message() const { return _message; }
    QString toString() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};
