#pragma once

#include "windows/view_window.h"

#include <QPointer>
#include <QSize>
#include <QtGlobal>

class QWindow;

namespace engine {

class EngineView;

namespace windows {

// Puts the engine's view into a native child window that a Win32 host adopts: the view's own
// window becomes a child of that window through Qt's foreign-window parenting and always fills it.
// The host's top-level messages are offered to Qt from here.
class ViewEmbedding
{
public:
    ViewEmbedding(EngineView *view, QSize pixelSize);
    // The view itself must be gone first: its window is a child of the foreign parent.
    ~ViewEmbedding();
    ViewEmbedding(const ViewEmbedding &) = delete;
    ViewEmbedding &operator=(const ViewEmbedding &) = delete;

    // The window the host makes its child (an HWND).
    quintptr nativeWindow() const;

    // Qt's native event filters see the message first and may take it; messages that Windows sends
    // to top-level windows only (settings, theme, fonts, display) also reach the view's own window,
    // where Qt handles them as for a window of its own. False when the host is to handle it too.
    bool handleTopLevelWindowMessage(quintptr window, quint32 message, quintptr wparam, qintptr lparam,
                                     qintptr *result);

private:
    HWND viewHandle() const;

    ViewWindow _container;
    QWindow *_foreignParent = nullptr;
    QPointer<EngineView> _view;
};

} // namespace windows
} // namespace engine
