#include "command_line.h"
#include "engine_window.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <thread>

#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
#if defined(__GLIBC__)
    // One heap for all threads, set before any thread starts. Every WebDAV request has an HTTP
    // thread of its own, and glibc gives each thread a heap whose free top it keeps for good
    // (malloc_trim does not reach it): a closed folder of 100,000 entries left 4 to 6 MiB behind.
    mallopt(M_ARENA_MAX, 1);
#endif
    // fontconfig reads the system's font configuration (some 8 ms) on a thread while Qt connects
    // to the display: the engine's fonts go in without waiting for it. Its start is thread-safe.
    std::thread fontConfiguration([] { FcInit(); });
    // Qt sees the program name only: the arguments belong to the app's entry point, untouched.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    fontConfiguration.join();
    // The loop ends when this window has closed and taken the engine with it, not before.
    application.setQuitOnLastWindowClosed(false);

    const QByteArrayList arguments = commandLineArgumentsUtf8(argc, argv);
    std::vector<const char *> argumentTexts;
    for (const QByteArray &argument : arguments)
        argumentTexts.push_back(argument.constData());

    ZunoEngineProject project{};
    project.assets_path = "data/assets";
    project.icu_data_path = "data/icudtl.dat";
    project.app_library_path = "data/app.so";
    project.entrypoint_argc = int(argumentTexts.size());
    project.entrypoint_argv = argumentTexts.data();

    EngineWindow window(project);
    if (!window.openWindow(u"vantry_desktop"_s, QPoint(10, 10), QSize(1280, 720)))
        return 1;
    window.setQuitWhenClosed(true);
    application.exec();
    return 0;
}
