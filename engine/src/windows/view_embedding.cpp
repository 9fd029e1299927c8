/*
 * Wraps a native container window as a foreign QWindow and reparents the view's own native window
 * under it. On every container resize, the view's window is moved to fill it. The destructor
 * undoes this in reverse: handlers off, the view's window detached if still under the foreign
 * parent, then the wrapper deleted. Host messages are rebuilt as a MSG for Qt's native filters,
 * and top-level broadcasts are forwarded to the view's window.
 */
#include "windows/view_embedding.h"

#include "engine_view.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QWindow>

#include <windows.h>

namespace engine::windows {

namespace {

// Broadcasts that Windows delivers to top-level windows only; the view's window is a child now.
bool isTopLevelBroadcast(UINT message)
{
    switch (message) {
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
    case WM_FONTCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_TIMECHANGE:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        return true;
    default:
        return false;
    }
}

} // namespace

ViewEmbedding::ViewEmbedding(EngineView *view, QSize pixelSize)
    : _container(pixelSize.width(), pixelSize.height()), _view(view)
{
    // With no container or no view the object stays empty and nativeWindow returns 0, which the
    // view controller treats as failure.
    if (!_container.handle() || !view)
        return;
    _foreignParent = QWindow::fromWinId(WId(_container.handle()));
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    view->setAttribute(Qt::WA_NativeWindow);
    // Forcing the native window now makes windowHandle non-null for the reparenting below.
    view->winId(); // its own native window, then adopted by the container
    if (QWindow *window = view->windowHandle())
        window->setParent(_foreignParent);

    HWND content = viewHandle();
    ::MoveWindow(content, 0, 0, pixelSize.width(), pixelSize.height(), FALSE);
    _container.setFocusTarget(content);
    // Physical pixels on both sides: Qt takes the new size from its own window's messages.
    _container.setResizeHandler([this](int width, int height) {
        if (HWND window = viewHandle())
            ::MoveWindow(window, 0, 0, width, height, TRUE);
    });
    view->show();
}

ViewEmbedding::~ViewEmbedding()
{
    _container.setResizeHandler({});
    _container.setFocusTarget(nullptr);
    // Detached only while still under this wrapper, so a window Qt has moved elsewhere is left
    // alone.
    if (_view && _view->windowHandle() && _view->windowHandle()->parent() == _foreignParent)
        _view->windowHandle()->setParent(nullptr);
    delete _foreignParent; // Qt leaves a foreign window's native window alone; the container ends it
}

quintptr ViewEmbedding::nativeWindow() const
{
    return quintptr(_container.handle());
}

HWND ViewEmbedding::viewHandle() const
{
    if (!_view || !_view->windowHandle())
        return nullptr;
    return reinterpret_cast<HWND>(_view->windowHandle()->winId());
}

bool ViewEmbedding::handleTopLevelWindowMessage(quintptr window, quint32 message, quintptr wparam,
                                                qintptr lparam, qintptr *result)
{
    MSG native{};
    native.hwnd = reinterpret_cast<HWND>(window);
    native.message = message;
    native.wParam = WPARAM(wparam);
    native.lParam = LPARAM(lparam);
    native.time = DWORD(::GetMessageTime());
    const DWORD position = ::GetMessagePos();
    // Screen coordinates are signed 16-bit halves, so positions on monitors left of the primary
    // survive; a low word of 0xFFF6 gives x = -10.
    native.pt = POINT{short(LOWORD(position)), short(HIWORD(position))};

    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        qintptr answer = 0;
        // This is the event type Qt's Windows platform uses for MSG filters; the answer is copied
        // only when the caller gave somewhere to put it.
        if (dispatcher->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &native, &answer)) {
            if (result)
                *result = answer;
            return true;
        }
    }
    if (isTopLevelBroadcast(message)) {
        // Sent synchronously, and false is still returned so the host handles the broadcast too.
        if (HWND view = viewHandle())
            ::SendMessageW(view, message, WPARAM(wparam), LPARAM(lparam));
    }
    return false;
}

} // namespace engine::windows
