/*
 * Implements the C embedding interface by casting the opaque handles straight to the engine's
 * ViewController, Engine and EngineView and forwarding each call. Each call that takes a handle
 * does nothing or answers NULL, 0 or false when that handle is NULL. projectFrom copies the host's
 * project struct into an EngineProject of Qt strings before the controller is built, so the host's
 * texts need not outlive creation.
 */
#include "engine/embedder.h"

#include "engine.h"
#include "engine_view.h"
#include "view_controller.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <iostream>

#ifdef Q_OS_WIN
#  include "windows/monitor_dpi.h"
#endif

namespace {

engine::ViewController *controllerOf(ZunoViewControllerRef ref)
{
    return reinterpret_cast<engine::ViewController *>(ref);
}

engine::Engine *engineOf(ZunoEngineRef ref)
{
    return reinterpret_cast<engine::Engine *>(ref);
}

engine::EngineView *viewOf(ZunoViewRef ref)
{
    return reinterpret_cast<engine::EngineView *>(ref);
}

engine::EngineProject projectFrom(const ZunoEngineProject *project)
{
    engine::EngineProject record;
    // A NULL project yields a record with empty paths and no arguments.
    if (!project)
        return record;
    record.assetsPath = QString::fromUtf8(project->assets_path);
    record.icuDataPath = QString::fromUtf8(project->icu_data_path);
    record.appLibraryPath = QString::fromUtf8(project->app_library_path);
    // argv is checked in the loop condition, so a positive argc with NULL argv adds no arguments.
    for (int i = 0; i < project->entrypoint_argc && project->entrypoint_argv; ++i)
        record.entrypointArguments.append(QByteArray(project->entrypoint_argv[i]));
    return record;
}

} // namespace

extern "C" {

ZunoViewControllerRef ZunoViewControllerCreate(int width, int height, const ZunoEngineProject *project)
{
    auto *controller = new engine::ViewController(QSize(width, height), projectFrom(project));
    return reinterpret_cast<ZunoViewControllerRef>(controller);
}

void ZunoViewControllerDestroy(ZunoViewControllerRef controller)
{
    delete controllerOf(controller);
}

ZunoEngineRef ZunoViewControllerGetEngine(ZunoViewControllerRef controller)
{
    return controller ? reinterpret_cast<ZunoEngineRef>(controllerOf(controller)->engine()) : nullptr;
}

ZunoViewRef ZunoViewControllerGetView(ZunoViewControllerRef controller)
{
    return controller ? reinterpret_cast<ZunoViewRef>(controllerOf(controller)->view()) : nullptr;
}

void ZunoViewControllerForceRedraw(ZunoViewControllerRef controller)
{
    if (controller)
        controllerOf(controller)->forceRedraw();
}

bool ZunoViewControllerHandleTopLevelWindowMessage(ZunoViewControllerRef controller,
                                                   ZunoNativeWindow window, uint32_t message,
                                                   uintptr_t wparam, intptr_t lparam, intptr_t *result)
{
    if (!controller)
        return false;
    // The answer is staged locally so that *result is written only when the message was handled
    // and result is not NULL.
    qintptr answer = 0;
    if (!controllerOf(controller)->handleTopLevelWindowMessage(window, message, wparam, lparam, &answer))
        return false;
    if (result)
        *result = answer;
    return true;
}

ZunoNativeWindow ZunoViewGetNativeWindow(ZunoViewRef view)
{
    return view ? ZunoNativeWindow(viewOf(view)->nativeWindow()) : 0;
}

void ZunoEngineSetNextFrameCallback(ZunoEngineRef engine, ZunoFrameCallback callback, void *user_data)
{
    if (!engine)
        return;
    // A NULL callback clears a pending callback by passing an empty function.
    if (!callback) {
        engineOf(engine)->setNextFrameCallback({});
        return;
    }
    // The lambda captures the C function pointer and user_data by value, so the engine can call it
    // later without the host's stack frame.
    engineOf(engine)->setNextFrameCallback([callback, user_data] { callback(user_data); });
}

void ZunoEngineReloadSystemFonts(ZunoEngineRef engine)
{
    if (engine)
        engineOf(engine)->reloadFonts();
}

ZunoPluginRegistrarRef ZunoEngineGetPluginRegistrar(ZunoEngineRef engine, const char *plugin_name)
{
    if (!engine || !plugin_name)
        return nullptr;
    // registrar returns the same object for the same name, so repeated calls give the same handle.
    return engineOf(engine)->registrar(QString::fromUtf8(plugin_name))->ref();
}

uint32_t ZunoGetDpiForMonitor(ZunoMonitor monitor)
{
#ifdef Q_OS_WIN
    // An HMONITOR, asked of the system: a host needs the answer before any Qt object exists.
    return engine::windows::monitorDpi(monitor);
#else
    constexpr uint32_t defaultDpi = 96;
    // Without a QGuiApplication there is no screen information to ask, so the default 96 is
    // returned.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return defaultDpi;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (monitor) {
        screen = static_cast<QScreen *>(monitor);
        // A pointer that is not one of the current screens answers 96 instead of being
        // dereferenced.
        if (!QGuiApplication::screens().contains(screen))
            return defaultDpi;
    }
    // The DPI scales 96 by the device pixel ratio: 1.5 gives qRound(144.0) = 144, 1.25 gives 120.
    return screen ? uint32_t(qRound(defaultDpi * screen->devicePixelRatio())) : defaultDpi;
#endif
}

void ZunoResyncOutputStreams(void)
{
    // Flushing first makes buffered output reach the old target before the streams are
    // resynchronised.
    std::fflush(stdout);
    std::fflush(stderr);
    // With stdio synchronisation on, iostreams write through the C streams and so follow their new
    // targets.
    std::ios::sync_with_stdio(true);
    // Clears error flags left by writes that failed while the streams pointed nowhere usable.
    std::cout.clear();
    std::cerr.clear();
}

} // extern "C"
