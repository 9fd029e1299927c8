#pragma once

#include "models/errors.h"

#include "services/api_exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <chrono>
#include <utility>

class QNetworkAccessManager;

// Ordered name/value lists: request headers, form fields and query items keep the order they are given in.
using HttpHeaders = QList<std::pair<QString, QString>>;
using HttpForm = QList<std::pair<QString, QString>>;

// A complete HTTP answer, whatever its status.
struct HttpResponse
{
    int statusCode = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QUrl url; // the address that was asked for

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

// No complete answer arrived: a transport failure or a request that could not be sent.
// The message never carries the address's query (it may hold a login key).
class HttpException : public AppError
{
public:
    using AppError::AppError;
};

// The complete answer did not arrive within the request's total deadline.
class HttpTimeoutException : public HttpException
{
public:
    using HttpException::HttpException;
};

// The one HTTP client of the backend: default and session headers, form POSTs, total deadlines,
// and the failure envelope ("result" "ko") turned into ApiException.
class BaseApiService
{
public:
    static constexpr std::chrono::milliseconds defaultGetTimeout{12'000};
    static constexpr std::chrono::milliseconds defaultPostTimeout{25'000};
    // Far above the largest real answer; a longer one fails like a broken transport.
    static constexpr qint64 maxAnswerBytes = qint64(32) << 20;

    // "X-Requested-With", "Referer" (scheme, host, "/"), "Content-Type", in this order.
    static HttpHeaders getDefaultHeaders(const QUrl &uri);

    // The answer unchanged, whatever its status. Throws HttpTimeoutException or HttpException (also
    // for an answer longer than maxAnswerBytes or one cut short).
    static QCoro::Task<HttpResponse> getRequest(QUrl uri);

    // Form-encoded POST. Throws ApiException for a status-200 JSON object whose "result" is "ko",
    // HttpTimeoutException or HttpException; any other answer is returned unchanged.
    static QCoro::Task<HttpResponse> postRequest(QUrl uri, HttpForm form, HttpHeaders headers = {});

    // base + path with an ordered query whose keys and values are percent-encoded in UTF-8.
    static QUrl buildUrl(const QString &base, const QString &path, const HttpForm &query = {});

    // application/x-www-form-urlencoded body in UTF-8, fields in the given order.
    static QByteArray encodeForm(const HttpForm &form);

    // An address fit for a console line: scheme, host, port and path, never the query or user info.
    static QString withoutQuery(const QUrl &uri);

    // Whether credentials may travel to the address: https, or plain http to this machine only.
    static bool isSecureAddress(const QUrl &uri);

    static std::chrono::milliseconds getTimeout();
    static std::chrono::milliseconds postTimeout();
    // Tests only: shorter deadlines; a value of zero restores the default.
    static void setTimeoutsForTesting(std::chrono::milliseconds get, std::chrono::milliseconds post);

    // The shared client, created on first use and kept until the process ends.
    static QNetworkAccessManager &client();

private:
    static QCoro::Task<HttpResponse> send(QUrl uri, QByteArray verb, QByteArray body, HttpHeaders headers,
                                          std::chrono::milliseconds timeout);
    static QCoro::Task<HttpHeaders> withSessionHeaders(HttpHeaders headers);
};
