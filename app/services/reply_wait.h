#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class QTimer;

// Deletes a QObject from the event loop: for objects whose own signal may still be on the stack.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

template<typename T>
using LaterPointer = std::unique_ptr<T, DeleteLater>;

// The wait for one network reply, shared by the backend client and the WebDAV client. It ends when
// the reply finishes, at a total deadline (Qt's own transfer time-out only counts silence), when no
// byte has moved either way for an inactivity limit, or when stop() is called (enough was read, or
// the answer is refused); a reply still running is aborted.
//
// Measured on Qt 6.4: abort() of a running reply emits finished() once, synchronously from inside
// abort(), also when an error is already set; a finished reply emits nothing more. So every end goes
// through finished(), and the waiting coroutine is resumed from the event loop, never from inside
// a signal of the reply or of the deadline timer, so that it may delete both.
class ReplyWait : public QObject
{
    Q_OBJECT

public:
    enum class End { finished, timedOut, stalled, stopped };

    // Takes the reply, which goes (later) with the wait. The wait itself must be deleted later too.
    static LaterPointer<ReplyWait> watch(QNetworkReply *reply);
    ~ReplyWait() override;

    QNetworkReply &reply() const { return *_reply; }

    // Zero: no deadline.
    void setDeadline(std::chrono::milliseconds total);
    // Ends the wait as stalled once nothing was sent or received for this long; zero: no limit.
    void setInactivityLimit(std::chrono::milliseconds limit);
    // Called once, when the answer's head is in.
    void setHeadHandler(std::function<void(QNetworkReply &, int status)> handler);
    // Gets the body piece by piece as it arrives, never piled up in Qt's buffer. Neither handler may
    // let an exception reach Qt: what they throw stops the wait, with its text as the failure. A sink
    // may take a part of what is there: the rest comes again on the next turn of the event loop, and
    // all of it before the wait ends.
    void setBodySink(std::function<void(QNetworkReply &)> sink);

    // Ends the wait and aborts the reply; a failure text marks the stop as one.
    void stop(const QString &failure = {});

    QCoro::Task<End> wait();

    // The answer's status, once its head is in.
    std::optional<int> status() const;
    // Why a handler stopped the wait; empty for a stop on purpose.
    const QString &failure() const { return _failure; }
    // Bytes handed to the body sink.
    qint64 received() const { return _received; }
    // Fewer bytes came than the head announced (Qt 6.4 can report such a body as complete).
    bool cutShort() const;
    // The reply ended on a failure of the transport; an HTTP status of its own is an answer, not one.
    bool transportFailed() const;

Q_SIGNALS:
    // The wait is over; emitted from the event loop.
    void ended();

private:
    explicit ReplyWait(QNetworkReply *reply);

    void onHead();
    void deliver();
    void checkActivity();
    void end(End how);
    void guarded(const std::function<void()> &step);

    LaterPointer<QNetworkReply> _reply;
    QTimer *_deadline = nullptr;
    QTimer *_idle = nullptr;
    std::chrono::milliseconds _idleLimit{0};
    QElapsedTimer _lastActivity; // restarted by every byte that moves, so no timer is touched per piece
    std::function<void(QNetworkReply &, int)> _headHandler;
    std::function<void(QNetworkReply &)> _sink;
    std::optional<int> _headStatus;
    std::optional<End> _end;
    bool _signalled = false;
    bool _moreQueued = false;
    QString _failure;
    qint64 _received = 0;
};
