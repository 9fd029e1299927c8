#include "services/reply_wait.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QNetworkReply>
#include <QTimer>

#include <new>

using namespace Qt::StringLiterals;

namespace {

// What Qt's network thread may read ahead of this thread. Unbounded, a stream that arrives faster
// than a busy event loop takes it piles up in queued events inside Qt, where running out of memory
// ends the process instead of failing the request. A window of 1 MiB measured slower: the two
// threads wait on each other more, and Qt's blocks of about that size keep coming from fresh pages.
constexpr qint64 readAheadBytes = qint64(4) << 20;

} // namespace

LaterPointer<ReplyWait> ReplyWait::watch(QNetworkReply *reply)
{
    return LaterPointer<ReplyWait>(new ReplyWait(reply));
}

ReplyWait::ReplyWait(QNetworkReply *reply) : _reply(reply)
{
    reply->setReadBufferSize(readAheadBytes);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWait::onHead);
    QObject::connect(reply, &QNetworkReply::readyRead, this, &ReplyWait::deliver);
    QObject::connect(reply, &QNetworkReply::finished, this, [this] { end(End::finished); });
}

ReplyWait::~ReplyWait()
{
    // A reply given up on takes its connection with it.
    QObject::disconnect(_reply.get(), nullptr, this, nullptr);
    if (!_reply->isFinished())
        _reply->abort();
}

void ReplyWait::setDeadline(std::chrono::milliseconds total)
{
    if (total.count() <= 0 || _end)
        return;
    if (!_deadline) {
        _deadline = new QTimer(this);
        _deadline->setSingleShot(true);
        QObject::connect(_deadline, &QTimer::timeout, this, [this] { end(End::timedOut); });
    }
    _deadline->start(total);
}

void ReplyWait::setInactivityLimit(std::chrono::milliseconds limit)
{
    if (limit.count() <= 0 || _end)
        return;
    if (!_idle) {
        _idle = new QTimer(this);
        _idle->setSingleShot(true);
        QObject::connect(_idle, &QTimer::timeout, this, &ReplyWait::checkActivity);
        // Bytes leaving count as much as bytes arriving: a large upload is busy, not silent.
        QObject::connect(_reply.get(), &QNetworkReply::uploadProgress, this, [this] { _lastActivity.start(); });
    }
    _idleLimit = limit;
    _lastActivity.start();
    _idle->start(limit);
}

void ReplyWait::checkActivity()
{
    if (_end)
        return;
    const qint64 quiet = _lastActivity.elapsed();
    if (quiet >= _idleLimit.count()) {
        end(End::stalled);
        return;
    }
    _idle->start(std::chrono::milliseconds(_idleLimit.count() - quiet));
}

void ReplyWait::setHeadHandler(std::function<void(QNetworkReply &, int)> handler)
{
    _headHandler = std::move(handler);
}

void ReplyWait::setBodySink(std::function<void(QNetworkReply &)> sink)
{
    _sink = std::move(sink);
}

void ReplyWait::stop(const QString &failure)
{
    if (!failure.isEmpty() && _failure.isEmpty())
        _failure = failure;
    end(End::stopped);
}

void ReplyWait::end(End how)
{
    if (_end)
        return;
    _end = how;
    if (_deadline)
        _deadline->stop();
    if (_idle)
        _idle->stop();
    // Emits finished() at once, which finds the wait already ended.
    if (!_reply->isFinished())
        _reply->abort();
    QObject::disconnect(_reply.get(), nullptr, this, nullptr);
    QMetaObject::invokeMethod(
        this,
        [this] {
            _signalled = true;
            Q_EMIT ended();
        },
        Qt::QueuedConnection);
}

QCoro::Task<ReplyWait::End> ReplyWait::wait()
{
    if (!_end && _reply->isFinished())
        end(End::finished);
    if (!_signalled)
        co_await qCoro(this, &ReplyWait::ended);
    // What came with the end, a part per turn of the event loop when the sink takes parts.
    while (*_end == End::finished && _failure.isEmpty()) {
        const qint64 before = _reply->bytesAvailable();
        deliver();
        const qint64 after = _reply->bytesAvailable();
        if (after <= 0 || after >= before)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    _sink = nullptr; // the caller's sink goes with this wait's caller; a queued turn must not call it
    co_return _failure.isEmpty() ? *_end : End::stopped;
}

std::optional<int> ReplyWait::status() const
{
    // The reply's own attribute is the final answer's (a followed redirect's is replaced).
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        return status.toInt();
    return _headStatus;
}

bool ReplyWait::cutShort() const
{
    // The body of a redirect that was not followed is never handed out.
    const QNetworkReply::NetworkError error = _reply->error();
    if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError)
        return false;
    const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray coding = _reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!length.isValid() || (!coding.isEmpty() && coding != "identity"))
        return false;
    return _received < length.toLongLong();
}

bool ReplyWait::transportFailed() const
{
    // The network and proxy layers and a broken transfer encoding. Qt's other codes stand for an
    // HTTP status (content, protocol operation and server errors, a proxy's 407, a redirect not
    // followed): the answer is there.
    const QNetworkReply::NetworkError code = _reply->error();
    switch (code) {
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return false;
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
    }
}

void ReplyWait::onHead()
{
    if (_end)
        return;
    _lastActivity.start();
    if (_headStatus)
        return;
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    _headStatus = status.toInt();
    if (_headHandler)
        guarded([this] { _headHandler(*_reply, *_headStatus); });
}

void ReplyWait::deliver()
{
    if (_end && *_end != End::finished)
        return; // given up on: nothing more is wanted
    const qint64 before = _reply->bytesAvailable();
    if (before <= 0)
        return;
    _lastActivity.start();
    if (_sink && status())
        guarded([this] { _sink(*_reply); });
    else
        _reply->readAll(); // nothing wants it; do not let it pile up
    const qint64 after = _reply->bytesAvailable();
    _received += before - after;
    // The sink took a part: the rest on the next turn, since Qt signals only bytes that are new.
    if (!_end && after > 0 && after < before && !_moreQueued) {
        _moreQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _moreQueued = false;
                deliver();
            },
            Qt::QueuedConnection);
    }
}

void ReplyWait::guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::bad_alloc &) {
        stop(u"Not enough memory for the answer."_s);
    } catch (const std::exception &e) {
        stop(QString::fromUtf8(e.what()));
    } catch (...) {
        stop(u"Unknown error"_s);
    }
}
