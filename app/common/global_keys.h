#pragma once

#include <QPointer>

namespace tk {
class SnackBarMessenger;
}

// An application-wide handle on one widget's state: the owner attaches itself, everybody else
// asks for currentState(), which is null while nothing is attached (or after the widget died).
template<typename T>
class GlobalKey
{
public:
    T *currentState() const { return _current.data(); }

    void attach(T *state) { _current = state; }
    // Detaches only when state is the one attached, so a late owner cannot undo a newer one.
    void detach(T *state)
    {
        if (_current == state)
            _current = nullptr;
    }

private:
    QPointer<T> _current;
};

// Identifies the root view's snack-bar messenger.
extern GlobalKey<tk::SnackBarMessenger> scaffoldMessengerKey;
