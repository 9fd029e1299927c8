#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failures of the record readers and local stores. The text form (what()) is the message alone.
class ModelError : public std::exception
{
public:
    explicit ModelError(const QString &message) : _message(message), _what(message.toUtf8()) {}

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// A value of a type that a reader cannot accept (e.g. a page's "staff" that is not a list of texts).
class TypeError : public ModelError
{
public:
    using ModelError::ModelError;
};

// A text that is not valid JSON.
class FormatError : public ModelError
{
public:
    using ModelError::ModelError;
};

// A stored index outside the range it must lie in.
class RangeError : public ModelError
{
public:
    using ModelError::ModelError;
};
