#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace engine::windows {

// The native window a host adopts as the child of its own window: a plain Win32 child window,
// parked under a message-only parent until the host gives it a parent of its own. It reports its
// size changes and passes the keyboard focus on to the content window inside it.
class ViewWindow
{
public:
    // Answers a message before the window's own handling; true when it took the message.
    using MessageHandler = std::function<bool(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)>;
    using ResizeHandler = std::function<void(int width, int height)>;

    // A window of width x height physical pixels; handle() is null when the system refused it.
    ViewWindow(int width, int height);
    ~ViewWindow();
    ViewWindow(const ViewWindow &) = delete;
    ViewWindow &operator=(const ViewWindow &) = delete;

    HWND handle() const { return _window; }

    void setResizeHandler(ResizeHandler handler) { _resizeHandler = std::move(handler); }
    void setMessageHandler(MessageHandler handler) { _messageHandler = std::move(handler); }
    // The window that gets the keyboard focus whenever this one is given it.
    void setFocusTarget(HWND content) { _focusTarget = content; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handleMessage(UINT message, WPARAM wparam, LPARAM lparam);

    HWND _window = nullptr;
    HWND _focusTarget = nullptr;
    ResizeHandler _resizeHandler;
    MessageHandler _messageHandler;
};

} // namespace engine::windows
