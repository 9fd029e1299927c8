/*
 * Registers one window class in the engine's own module on first use, then creates the child
 * window under the message-only parent. The window is tied to its object through GWLP_USERDATA,
 * and the static procedure uses that slot to reach handleMessage. handleMessage offers each
 * message to the optional message handler first, then handles size, focus and background erasing
 * itself. The destructor clears the slot before destroying the window, so messages sent during
 * destruction go to DefWindowProcW.
 */
#include "windows/view_window.h"

namespace engine::windows {

namespace {

constexpr wchar_t className[] = L"ZunoEngineView";

// The module this code lives in (the engine library), which owns the window class.
HINSTANCE ownModule()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ownModule), &module);
    return module;
}

} // namespace

ViewWindow::ViewWindow(int width, int height)
{
    HINSTANCE instance = ownModule();
    WNDCLASSEXW windowClass{};
    // A second ViewWindow finds the class already registered and reuses it instead of registering
    // a duplicate.
    if (!::GetClassInfoExW(instance, className, &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &ViewWindow::procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = className;
        ::RegisterClassExW(&windowClass);
    }
    // Visible from the start: it shows as soon as a shown window adopts it, with no call of the host's.
    _window = ::CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                0, 0, width, height, HWND_MESSAGE, nullptr, instance, this);
}

ViewWindow::~ViewWindow()
{
    if (HWND window = std::exchange(_window, nullptr)) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::DestroyWindow(window);
    }
}

LRESULT CALLBACK ViewWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // lpCreateParams carries this from CreateWindowExW, so _window is set before that call
    // returns. Messages that arrive before this one see an empty slot and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<ViewWindow *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->_window = window;
    } else if (auto *self = reinterpret_cast<ViewWindow *>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleMessage(message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT ViewWindow::handleMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (_messageHandler) {
        LRESULT result = 0;
        if (_messageHandler(message, wparam, lparam, &result))
            return result;
    }
    switch (message) {
    case WM_SIZE:
        if (_resizeHandler)
            _resizeHandler(LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_SETFOCUS:
        // IsWindow keeps a destroyed content window from being given the focus.
        if (_focusTarget && ::IsWindow(_focusTarget))
            ::SetFocus(_focusTarget);
        return 0;
    case WM_ERASEBKGND:
        return 1; // the content paints all of it
    default:
        return ::DefWindowProcW(_window, message, wparam, lparam);
    }
}

} // namespace engine::windows
