#pragma once

// The outcome of a route, dialog or sheet, shared by its owner and the task that awaits it.
// Completion is always delivered from the event loop, so closing never resumes an awaiting
// coroutine inside the call that closed.

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace tk::detail {

class CompletionSignal : public QObject
{
    Q_OBJECT
public:
    bool delivered = false;
Q_SIGNALS:
    void completed();
};

struct Outcome
{
    QVariant value;
    bool done = false;
    CompletionSignal *signal = new CompletionSignal;

    Outcome() = default;
    Outcome(const Outcome &) = delete;
    Outcome &operator=(const Outcome &) = delete;
    ~Outcome() { signal->deleteLater(); }  // may run inside the signal's own emission
};

inline void complete(const std::shared_ptr<Outcome> &o, const QVariant &value)
{
    if (o->done)
        return;
    o->done = true;
    o->value = value;
    CompletionSignal *sig = o->signal;
    QTimer::singleShot(0, sig, [sig] {
        sig->delivered = true;
        Q_EMIT sig->completed();
    });
}

inline QCoro::Task<QVariant> awaitOutcome(std::shared_ptr<Outcome> o)
{
    if (!o->signal->delivered)
        co_await qCoro(o->signal, &CompletionSignal::completed);
    co_return o->value;
}

} // namespace tk::detail
