// A stand-in for the engine library: the embedding API in plain Win32, recording every call the
// host makes. Its view is the engine's own native child window; a frame is drawn when the host
// asks for a redraw, and after the first one the stand-in plays the steps named in
// ZUNO_STANDIN_STEPS (comma-separated) as a user and the system would:
//   resize, dpi, font, activate, light=0|1|none (then a colourisation change), close
// ZUNO_STANDIN_CLAIM names messages the engine reports as handled (for example WM_FONTCHANGE).
// The view cannot be made when the application library (data\app.so) is missing.

#include "standin_engine.h"
#include "standin_log.h"

#include "windows/monitor_dpi.h"
#include "windows/view_window.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The engine owns one of these for each distinct plug-in name it is asked for, and hands out its
// address as the registrar.
struct ZunoPluginRegistrar
{
    std::string name;
};

struct ZunoEngine
{
    // Held through unique_ptr, so the addresses already handed out stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<ZunoPluginRegistrar>> registrars;
    // Set by ZunoEngineSetNextFrameCallback. drawFrame takes it and clears it, so each callback
    // that is set runs at most once.
    ZunoFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
};

// Made only when the application library was found at creation; otherwise the controller's view
// stays null.
struct ZunoView
{
    std::unique_ptr<engine::windows::ViewWindow> window;
};

struct ZunoViewController
{
    // The controller owns the engine and the view. The host's handle is this object's address,
    // released from its unique_ptr in ZunoViewControllerCreate and deleted in
    // ZunoViewControllerDestroy.
    std::unique_ptr<ZunoEngine> engine;
    std::unique_ptr<ZunoView> view;
    // The names parsed from ZUNO_STANDIN_STEPS. nextStep indexes the next one to play and only
    // grows.
    std::vector<std::string> steps;
    std::size_t nextStep = 0;
};

namespace {

// Both are posted to the view window rather than handled at once, so the host's current call
// returns and its message loop runs before the frame is drawn or the next step is played.
constexpr UINT frameMessage = WM_APP + 1;
constexpr UINT stepMessage = WM_APP + 2;

// The same key that WineSession::setAppsUseLightTheme writes through reg.
constexpr wchar_t personalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The host's window and its class, as seen when the view controller was made; the class is
// checked again at exit.
HWND g_host = nullptr;
// Stays empty when no host window existed at creation, and then classRegistered reports false.
std::wstring g_hostClass;

using standin::record;

// Taking a long lets int, LONG and DWORD-derived values all print as signed decimal.
std::string text(long value)
{
    return std::to_string(value);
}

// Prints left,top,right,bottom, for example 0,0,1000,640.
std::string rectText(const RECT &rect)
{
    return text(rect.left) + "," + text(rect.top) + "," + text(rect.right) + "," + text(rect.bottom);
}

// Empty items are dropped, so "resize,,close," gives resize and close, and an empty list gives no
// items.
std::vector<std::string> split(const std::string &list)
{
    std::vector<std::string> items;
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// Finds the first top-level window of the calling thread whose class was registered by the
// executable's module; returning FALSE stops the enumeration at that window. The result is null
// while the host has made no such window.
HWND hostWindow()
{
    struct Search
    {
        HWND found = nullptr;
    } search;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto *search = reinterpret_cast<Search *>(data);
            const auto module = reinterpret_cast<HMODULE>(::GetClassLongPtrW(window, GCLP_HMODULE));
            if (module == ::GetModuleHandleW(nullptr) && !::GetParent(window)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether any top-level window of the UI thread is on screen.
bool anyWindowShown()
{
    bool shown = false;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            // Child windows are skipped, so a visible view inside a hidden host does not count as
            // shown.
            if (::IsWindowVisible(window) && !::GetParent(window)) {
                *reinterpret_cast<bool *>(data) = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

std::string shownText()
{
    return anyWindowShown() ? "1" : "0";
}

// Checks that the class seen at creation is still registered under the executable's module; used
// both at destroy and at exit.
bool classRegistered()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    return !g_hostClass.empty() && ::GetClassInfoExW(::GetModuleHandleW(nullptr), g_hostClass.c_str(), &windowClass);
}

std::wstring windowText(HWND window)
{
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, int(std::size(buffer)));
    return buffer;
}

std::wstring classText(HWND window)
{
    wchar_t buffer[256] = {};
    ::GetClassNameW(window, buffer, int(std::size(buffer)));
    return buffer;
}

std::wstring executableFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Cuts at the last separator of either kind, so Z:\app\host.exe gives Z:\app.
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::wstring wide(const char *utf8)
{
    if (!utf8 || !*utf8)
        return {};
    // The first call measures the length including the terminating null. The buffer is sized for
    // that length, and the null is then cut off.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring result(std::size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, result.data(), size);
    result.resize(std::size_t(size - 1));
    return result;
}

// The messages worth a line when the host offers them; the others are offered too, unrecorded.
const char *messageName(UINT message)
{
    // Only the messages named here are recorded and can be claimed; every other message is
    // declined without a record line.
    switch (message) {
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_FONTCHANGE: return "WM_FONTCHANGE";
    case WM_DPICHANGED: return "WM_DPICHANGED";
    case WM_DWMCOLORIZATIONCOLORCHANGED: return "WM_DWMCOLORIZATIONCOLORCHANGED";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_DESTROY: return "WM_DESTROY";
    default: return nullptr;
    }
}

// WS_VISIBLE is masked out of the style, so the style value in the record is the same before and
// after the host shows its window; visibility is recorded in its own field.
void recordHost(const char *event, HWND host)
{
    RECT window{};
    RECT client{};
    ::GetWindowRect(host, &window);
    ::GetClientRect(host, &client);
    const HMODULE executable = ::GetModuleHandleW(nullptr);
    const bool iconResource = ::FindResourceW(executable, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)) != nullptr;
    const bool classIcon = ::GetClassLongPtrW(host, GCLP_HICON) != 0;
    DPI_AWARENESS_CONTEXT context = ::GetWindowDpiAwarenessContext(host);
    record(std::string(event) + " title=" + standin::hex(standin::utf8(windowText(host)))
           + " class=" + standin::hex(standin::utf8(classText(host))) + " window=" + rectText(window)
           + " client=" + rectText(client) + " visible=" + (::IsWindowVisible(host) ? "1" : "0")
           + " style=" + text(long(::GetWindowLongW(host, GWL_STYLE) & ~WS_VISIBLE))
           + " class-style=" + text(long(::GetClassLongW(host, GCL_STYLE)))
           + " icon-resource=" + (iconResource ? "1" : "0") + " class-icon=" + (classIcon ? "1" : "0")
           + " awareness=" + text(long(::GetAwarenessFromDpiAwarenessContext(context))));
}

// "none" removes the value. Any other text is parsed as a number and stored as a REG_DWORD, so "1"
// stores 1.
void setAppsUseLightTheme(const std::string &value)
{
    if (value == "none") {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme");
        return;
    }
    const DWORD data = DWORD(std::stoul(value));
    ::RegSetKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", REG_DWORD, &data, sizeof data);
}

// Each call plays one step. Apart from close, it then posts stepMessage again, so the next step
// runs from the message loop after the messages this step caused have been handled. close asks the
// host's window to close and ends the chain. An unknown name is recorded and passed over. Once the
// list runs out, the call returns without posting, so the chain stops.
void playStep(ZunoViewController *controller)
{
    if (controller->nextStep >= controller->steps.size())
        return;
    const std::string step = controller->steps[controller->nextStep++];
    HWND host = hostWindow();
    HWND view = controller->view->window->handle();
    record("step name=" + step);
    if (step == "close") {
        ::PostMessageW(host, WM_CLOSE, 0, 0);
        return; // the last one
    }
    if (step == "resize") {
        ::SetWindowPos(host, nullptr, 0, 0, 1000, 640, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client{};
        RECT child{};
        ::GetClientRect(host, &client);
        ::GetWindowRect(view, &child);
        ::MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT *>(&child), 2);
        record("resized client=" + rectText(client) + " view=" + rectText(child));
    } else if (step == "dpi") {
        // This is sent as the system would send it: wParam carries the new DPI, 120 on both axes,
        // and lParam the suggested window rectangle, 1200 by 800 at (40,30). The window rectangle
        // recorded afterwards shows whether the host applied it.
        RECT suggested{40, 30, 1240, 830};
        ::SendMessageW(host, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
        RECT window{};
        ::GetWindowRect(host, &window);
        record("dpi-changed window=" + rectText(window));
    } else if (step == "font") {
        ::SendMessageW(host, WM_FONTCHANGE, 0, 0);
    } else if (step == "activate") {
        ::SetFocus(nullptr);
        ::SendMessageW(host, WM_ACTIVATE, WA_ACTIVE, 0);
        record(std::string("activated focus-on-view=") + (::GetFocus() == view ? "1" : "0"));
    } else if (step.rfind("light=", 0) == 0) {
        // Skips the six characters of "light=", so "light=0" passes "0".
        setAppsUseLightTheme(step.substr(6));
        ::SendMessageW(host, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    }
    ::PostMessageW(view, stepMessage, 0, 0);
}

// Every frame records whether the view is the host's child and whether anything is shown. Only a
// frame with a callback pending goes on: it runs the callback, records the host and the view, and
// starts the step chain.
void drawFrame(ZunoViewController *controller)
{
    ZunoEngine *engine = controller->engine.get();
    HWND view = controller->view->window->handle();
    HWND host = hostWindow();
    record("frame parent-is-host=" + std::string(::GetParent(view) == host && host ? "1" : "0")
           + " shown=" + shownText());
    // The callback and its data are cleared before the call, so a callback that sets a new one is
    // not wiped out afterwards, and the same callback never runs twice.
    const ZunoFrameCallback callback = std::exchange(engine->nextFrame, nullptr);
    if (!callback)
        return;
    callback(std::exchange(engine->nextFrameData, nullptr));
    // Shows whether the host made its window visible inside the frame callback.
    record("first-frame-done shown=" + shownText());

    recordHost("shown-host", host);
    RECT child{};
    ::GetWindowRect(view, &child);
    ::MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT *>(&child), 2);
    record("shown-view view=" + rectText(child) + " focus-on-view=" + (::GetFocus() == view ? "1" : "0"));
    ::PostMessageW(view, stepMessage, 0, 0);
}

// ref is the pointer released in ZunoViewControllerCreate.
ZunoViewController *controllerOf(ZunoViewControllerRef ref)
{
    return reinterpret_cast<ZunoViewController *>(ref);
}

// Whether COM is initialised on the calling thread.
std::string comText()
{
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    // CoGetApartmentType fails when COM is not initialised on the calling thread, which gives "0".
    return SUCCEEDED(::CoGetApartmentType(&apartment, &qualifier)) ? "1" : "0";
}

// At process exit, after the host's entry point has returned.
struct ExitRecord
{
    // Runs when this module's static objects are destroyed. It records whether the host has
    // unregistered its class and uninitialised COM by then.
    ~ExitRecord()
    {
        record(std::string("exit class-registered=") + (classRegistered() ? "1" : "0") + " com-initialised="
               + comText());
    }
} g_exitRecord;

} // namespace

extern "C" {

// Always returns a controller, even without a view, so the host can still destroy it;
// ZunoViewControllerGetView then returns null and no frames are ever drawn.
ZunoViewControllerRef ZunoViewControllerCreate(int width, int height, const ZunoEngineProject *project)
{
    record("create width=" + text(width) + " height=" + text(height) + " shown=" + shownText());
    // Whatever is found here is kept for the checks made at destroy and at exit.
    if (HWND host = hostWindow()) {
        g_host = host;
        g_hostClass = classText(host);
        recordHost("host", host);
    }
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    const bool com = SUCCEEDED(::CoGetApartmentType(&apartment, &qualifier));
    record("com initialised=" + std::string(com ? "1" : "0") + " apartment=" + text(long(apartment)));
    // GetConsoleCP returns 0 when the process has no console.
    record("console attached=" + std::string(::GetConsoleCP() != 0 ? "1" : "0"));

    auto controller = std::make_unique<ZunoViewController>();
    controller->engine = std::make_unique<ZunoEngine>();
    controller->steps = split(standin::utf8(standin::environment(L"ZUNO_STANDIN_STEPS")));
    // With no steps given, the run still ends: the single close step closes the host after the
    // first frame.
    if (controller->steps.empty())
        controller->steps = {"close"};

    if (project) {
        record("project assets=" + standin::hex(project->assets_path ? project->assets_path : "")
               + " icu=" + standin::hex(project->icu_data_path ? project->icu_data_path : "")
               + " library=" + standin::hex(project->app_library_path ? project->app_library_path : ""));
        record("args count=" + text(project->entrypoint_argc) + " terminated="
               + (project->entrypoint_argv && !project->entrypoint_argv[project->entrypoint_argc] ? "1" : "0"));
        for (int i = 0; i < project->entrypoint_argc; ++i)
            record("arg index=" + text(i) + " value=" + standin::hex(project->entrypoint_argv[i]));
    }

    // The library path is taken relative to the executable's folder, so data\app.so becomes
    // <folder>\data\app.so.
    const std::wstring library = executableFolder() + L"\\" + wide(project ? project->app_library_path : nullptr);
    if (!project || ::GetFileAttributesW(library.c_str()) == INVALID_FILE_ATTRIBUTES) {
        record("view made=0");
        return reinterpret_cast<ZunoViewControllerRef>(controller.release());
    }

    controller->view = std::make_unique<ZunoView>();
    controller->view->window = std::make_unique<engine::windows::ViewWindow>(width, height);
    // The handler captures the raw controller pointer; the controller owns the view and its
    // window.
    ZunoViewController *self = controller.get();
    controller->view->window->setResizeHandler(
        [](int w, int h) { record("view-size width=" + text(w) + " height=" + text(h)); });
    controller->view->window->setMessageHandler([self](UINT message, WPARAM, LPARAM, LRESULT *result) {
        if (message == frameMessage) {
            drawFrame(self);
        } else if (message == stepMessage) {
            playStep(self);
        } else if (message == WM_PAINT) {
            // BeginPaint and EndPaint validate the update region; without them WM_PAINT would keep
            // arriving.
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(self->view->window->handle(), &paint);
            ::FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
            ::EndPaint(self->view->window->handle(), &paint);
        } else {
            // Other messages report false and leave result untouched.
            return false;
        }
        *result = 0;
        return true;
    });
    record("view made=" + std::string(controller->view->window->handle() ? "1" : "0"));
    return reinterpret_cast<ZunoViewControllerRef>(controller.release());
}

// Records whether the host's class is still registered and whether its window still answers, then
// deletes the controller together with its engine and view. A null ref deletes nothing.
void ZunoViewControllerDestroy(ZunoViewControllerRef ref)
{
    // What the host's window answers now, through its own window procedure: its title's length,
    // or -1 when it is gone.
    const long titleLength =
        g_host && ::IsWindow(g_host) ? long(::SendMessageW(g_host, WM_GETTEXTLENGTH, 0, 0)) : -1;
    record(std::string("destroy class-registered=") + (classRegistered() ? "1" : "0")
           + " host-title-length=" + text(titleLength));
    delete controllerOf(ref);
}

// A null ref gives null here, and also in ZunoViewControllerGetView.
ZunoEngineRef ZunoViewControllerGetEngine(ZunoViewControllerRef ref)
{
    return ref ? controllerOf(ref)->engine.get() : nullptr;
}

ZunoViewRef ZunoViewControllerGetView(ZunoViewControllerRef ref)
{
    return ref ? controllerOf(ref)->view.get() : nullptr;
}

// The frame is drawn later, from the message loop, not inside this call. Without a view nothing is
// posted, so the frame callback never runs and no steps are played.
void ZunoViewControllerForceRedraw(ZunoViewControllerRef ref)
{
    record("redraw shown=" + shownText());
    if (ref && controllerOf(ref)->view)
        ::PostMessageW(controllerOf(ref)->view->window->handle(), frameMessage, 0, 0);
}

// ZUNO_STANDIN_CLAIM is read again for each offer. A claimed message reports handled with a result
// of 0: with WM_FONTCHANGE listed, the font step's message is reported as handled by the engine.
bool ZunoViewControllerHandleTopLevelWindowMessage(ZunoViewControllerRef, ZunoNativeWindow, uint32_t message,
                                                   uintptr_t, intptr_t, intptr_t *result)
{
    const char *name = messageName(message);
    if (!name)
        return false;
    const std::vector<std::string> claimed = split(standin::utf8(standin::environment(L"ZUNO_STANDIN_CLAIM")));
    const bool claim = std::find(claimed.begin(), claimed.end(), name) != claimed.end();
    record(std::string("offer message=") + name + " claimed=" + (claim ? "1" : "0"));
    if (!claim)
        return false;
    if (result)
        *result = 0;
    return true;
}

ZunoNativeWindow ZunoViewGetNativeWindow(ZunoViewRef view)
{
    return view ? ZunoNativeWindow(view->window->handle()) : 0;
}

// A new callback replaces any that has not run yet. A null engine is recorded and otherwise
// ignored.
void ZunoEngineSetNextFrameCallback(ZunoEngineRef engine, ZunoFrameCallback callback, void *user_data)
{
    record("next-frame-callback shown=" + shownText());
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

void ZunoEngineReloadSystemFonts(ZunoEngineRef)
{
    record("reload-fonts");
}

// A name asked for again gets the same registrar; the first request makes it. A null engine or a
// null name gives null.
ZunoPluginRegistrarRef ZunoEngineGetPluginRegistrar(ZunoEngineRef engine, const char *plugin_name)
{
    record(std::string("registrar name=") + (plugin_name ? plugin_name : "") + " shown=" + shownText());
    if (!engine || !plugin_name)
        return nullptr;
    for (const auto &registrar : engine->registrars)
        if (registrar->name == plugin_name)
            return registrar.get();
    engine->registrars.push_back(std::make_unique<ZunoPluginRegistrar>(ZunoPluginRegistrar{plugin_name}));
    return engine->registrars.back().get();
}

uint32_t ZunoGetDpiForMonitor(ZunoMonitor monitor)
{
    // The answer comes from monitorDpi. The record also notes whether the monitor asked about is
    // the one nearest to the point (10,10).
    const uint32_t dpi = engine::windows::monitorDpi(monitor);
    const HMONITOR nearest = ::MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST);
    record("dpi nearest-to-origin=" + std::string(monitor == nearest ? "1" : "0") + " answer=" + text(long(dpi)));
    return dpi;
}

void ZunoResyncOutputStreams(void)
{
    record("resync-output");
}

void ZunoStandInPluginRegistered(const char *entry, ZunoPluginRegistrarRef registrar)
{
    // A null registrar is recorded as "-".
    record(std::string("register entry=") + (entry ? entry : "") + " registrar="
           + (registrar ? registrar->name : std::string("-")) + " shown=" + shownText());
}

} // extern "C"
