#pragma once

#include <windows.h>

#include <string>

// A top-level Win32 window: created at its monitor's DPI, following the system's light or dark
// title bar, with one child window kept at the size of its client area. Every message of the
// window goes to the virtual HandleMessage.
class Win32Window
{
public:
    struct Point
    {
        unsigned int x;
        unsigned int y;
    };
    struct Size
    {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the native window, hidden, with origin and size in logical pixels scaled by the DPI of
    // the monitor nearest to origin, then runs OnWindowCreated. True when both succeed.
    bool OpenWindow(const std::wstring &title, const Point &origin, const Size &size);

    void DestroyNativeWindow();

    RECT ClientRect() const;

    // Makes child the content window: parented to this window and kept at its client area's size.
    void AttachChildContent(HWND child);

    // When set, the destruction of the native window posts the quit message.
    void SetQuitWhenClosed(bool quitWhenClosed) { _quitWhenClosed = quitWhenClosed; }

    // Shows the window normally; true when it was visible before.
    bool ShowNormal();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();

private:
    friend class WindowClassRegistry;

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    bool _quitWhenClosed = false;
    HWND _nativeWindow = nullptr;
    HWND _childWindow = nullptr;
};

// Gives window a dark title bar when the system's apps use the dark theme, and a light one when
// they use the light theme; leaves it alone when the setting cannot be read.
void ApplySystemTheme(HWND window);
