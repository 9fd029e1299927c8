#include "win32_window.h"

#include "resource.h"

#include <engine/embedder.h>

#include <dwmapi.h>

namespace {

constexpr wchar_t windowClassName[] = L"VANTRY_ZUNO_WINDOW";

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD immersiveDarkModeAttribute = 20;

constexpr wchar_t personalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t appsUseLightThemeValue[] = L"AppsUseLightTheme";

// Live window objects of the process; the class goes when the last one does.
int ActiveWindowCount = 0;

// Truncated toward zero, as the window's position and size are.
int Scale(unsigned int source, double scaleFactor)
{
    return static_cast<int>(source * scaleFactor);
}

// Non-client DPI scaling for per-monitor windows; looked up at run time since older systems lack it.
void EnableFullDpiSupportIfAvailable(HWND window)
{
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    FARPROC address = ::GetProcAddress(user32, "EnableNonClientDpiScaling");
    if (auto enable = reinterpret_cast<EnableNonClientDpiScaling>(reinterpret_cast<void (*)()>(address)))
        enable(window);
    ::FreeLibrary(user32);
}

} // namespace

// Registers the host's window class once and unregisters it when no window object is left.
class WindowClassRegistry
{
public:
    static WindowClassRegistry &instance()
    {
        static WindowClassRegistry registry;
        return registry;
    }

    const wchar_t *GetWindowClass()
    {
        if (!_registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = &Win32Window::WindowProcedure;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = windowClassName;
            ::RegisterClassW(&windowClass);
            // Also after a failure: creating the window then fails, and OpenWindow reports it.
            _registered = true;
        }
        return windowClassName;
    }

    void UnregisterWindowClass()
    {
        ::UnregisterClassW(windowClassName, ::GetModuleHandleW(nullptr));
        _registered = false;
    }

private:
    WindowClassRegistry() = default;

    bool _registered = false;
};

Win32Window::Win32Window()
{
    ++ActiveWindowCount;
}

Win32Window::~Win32Window()
{
    --ActiveWindowCount;
    DestroyNativeWindow();
}

bool Win32Window::OpenWindow(const std::wstring &title, const Point &origin, const Size &size)
{
    DestroyNativeWindow();

    const wchar_t *windowClass = WindowClassRegistry::instance().GetWindowClass();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scaleFactor = ZunoGetDpiForMonitor(monitor) / 96.0;

    HWND window = ::CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW,
                                    Scale(origin.x, scaleFactor), Scale(origin.y, scaleFactor),
                                    Scale(size.width, scaleFactor), Scale(size.height, scaleFactor),
                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    ApplySystemTheme(window);
    return OnWindowCreated();
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        EnableFullDpiSupportIfAvailable(window);
        static_cast<Win32Window *>(create->lpCreateParams)->_nativeWindow = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages before WM_NCCREATE come with no object bound yet.
    if (auto *that = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return that->HandleMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        _nativeWindow = nullptr;
        DestroyNativeWindow();
        if (_quitWhenClosed)
            ::PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE:
        if (_childWindow) {
            const RECT frame = ClientRect();
            ::MoveWindow(_childWindow, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                         TRUE);
        }
        return 0;

    case WM_ACTIVATE:
        if (_childWindow)
            ::SetFocus(_childWindow);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;

    default:
        // For the window this object holds: once WM_DESTROY has let it go, the messages still on
        // their way (WM_NCDESTROY, those sent while the engine ends) get no default processing.
        return ::DefWindowProcW(_nativeWindow, message, wparam, lparam);
    }
}

bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroyed() {}

void Win32Window::DestroyNativeWindow()
{
    OnWindowDestroyed();
    if (_nativeWindow) {
        ::DestroyWindow(_nativeWindow);
        _nativeWindow = nullptr;
    }
    if (ActiveWindowCount == 0)
        WindowClassRegistry::instance().UnregisterWindowClass();
}

RECT Win32Window::ClientRect() const
{
    RECT frame{};
    ::GetClientRect(_nativeWindow, &frame);
    return frame;
}

void Win32Window::AttachChildContent(HWND child)
{
    _childWindow = child;
    ::SetParent(child, _nativeWindow);
    const RECT frame = ClientRect();
    ::MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(_childWindow);
}

bool Win32Window::ShowNormal()
{
    return ::ShowWindow(_nativeWindow, SW_SHOWNORMAL) != FALSE;
}

void ApplySystemTheme(HWND window)
{
    DWORD appsUseLightTheme = 0;
    DWORD size = sizeof appsUseLightTheme;
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, personalizeKey, appsUseLightThemeValue, RRF_RT_REG_DWORD,
                                          nullptr, &appsUseLightTheme, &size);
    if (status != ERROR_SUCCESS)
        return;
    // Set both ways, so that a switch back to the light theme clears the dark title bar again.
    const BOOL darkTitleBar = appsUseLightTheme == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &darkTitleBar, sizeof darkTitleBar);
}
