/*
 * Loads the application library named by the project, resolves its entry point and calls it from
 * the event loop with the project's arguments. It also hands out one plug-in registrar per name
 * and forwards frame callbacks to the view. The constructor makes the project's paths absolute
 * first, so loadAppLibrary and reloadFonts see them resolved. runEntryPointSoon needs a successful
 * loadAppLibrary first, since runEntryPoint calls _entry as it stands.
 */
#include "engine.h"
#include "engine_view.h"

#include "engine/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

// Relative paths are taken against the executable's folder and absolute ones come back unchanged;
// with the executable in /opt/app/bin, "assets" becomes /opt/app/bin/assets.
QString resolved(const QString &path)
{
    // An empty path stays empty rather than becoming the executable's folder, so the emptiness
    // checks in loadAppLibrary and reloadFonts still see it.
    if (path.isEmpty())
        return path;
    // A Windows host names them with backslashes.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QDir::fromNativeSeparators(path));
}

} // namespace

Engine::Engine(EngineProject project) : _project(std::move(project))
{
    _project.assetsPath = resolved(_project.assetsPath);
    _project.icuDataPath = resolved(_project.icuDataPath);
    _project.appLibraryPath = resolved(_project.appLibraryPath);
}

// The registrars (and with them the plug-ins' handlers) go with the engine. The library itself
// stays loaded: the app's process-wide singletons live until the process ends.
Engine::~Engine() = default;

bool Engine::loadAppLibrary()
{
    const QString path = _project.appLibraryPath;
    // A missing path, or one naming a folder, is reported as not found before any load is tried.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        std::fprintf(stderr, "[engine] The application library was not found: %s\n",
                     qPrintable(QDir::toNativeSeparators(path)));
        return false;
    }
    _library.setFileName(path);
    if (!_library.load()) {
        std::fprintf(stderr, "[engine] The application library could not be loaded: %s\n",
                     qPrintable(_library.errorString()));
        return false;
    }
    // resolve gives null when the symbol is absent, which the check below turns into a failure.
    _entry = reinterpret_cast<AppEntryFunction>(_library.resolve(appEntrySymbol));
    if (!_entry) {
        std::fprintf(stderr, "[engine] The application library %s has no entry point %s\n",
                     qPrintable(QDir::toNativeSeparators(path)), appEntrySymbol);
        return false;
    }
    return true;
}

void Engine::runEntryPointSoon()
{
    // The engine is the timer's context object, which is how the call is dropped when the engine
    // is destroyed first.
    QTimer::singleShot(0, this, &Engine::runEntryPoint);
}

void Engine::runEntryPoint()
{
    // The pointers come from _project's arguments and stay valid for the call. With two arguments
    // the vector holds three entries and argc is 2, the trailing null not counted.
    std::vector<const char *> argv;
    argv.reserve(_project.entrypointArguments.size() + 1);
    for (const QByteArray &argument : std::as_const(_project.entrypointArguments))
        argv.push_back(argument.constData());
    argv.push_back(nullptr);
    // Exceptions from the app are reported here and go no further into the timer's dispatch.
    try {
        _entry(int(argv.size() - 1), argv.data());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Unhandled exception in %s: %s\n", appEntrySymbol, e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception in %s\n", appEntrySymbol);
    }
}

void Engine::setView(EngineView *view)
{
    _view = view;
}

PluginRegistrar *Engine::registrar(const QString &name)
{
    // The same name always returns the same registrar; the engine owns all of them, and they go
    // with it.
    for (const auto &registrar : _registrars) {
        if (registrar->name() == name)
            return registrar.get();
    }
    _registrars.push_back(std::make_unique<PluginRegistrar>(name));
    return _registrars.back().get();
}

void Engine::reloadFonts()
{
    // The bundle carries every font the app uses; the system's fonts only stand in for missing ones.
    if (_project.assetsPath.isEmpty())
        return;
    QStringList unreadable;
    // Files that yield no families are collected in unreadable and reported one per line.
    addFontFolder(QDir(_project.assetsPath).filePath(u"fonts"_s), &unreadable);
    for (const QString &file : std::as_const(unreadable))
        std::fprintf(stderr, "[engine] Could not load the font %s\n", qPrintable(file));
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    // Without a view, the callback is dropped.
    if (_view)
        _view->setNextFrameCallback(std::move(callback));
}

} // namespace engine
