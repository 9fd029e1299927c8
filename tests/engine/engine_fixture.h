/*
 * Starts the engine through its C interface the way a host does: the constructor fills a zeroed
 * ZunoEngineProject from the app library, optional assets folder and entry-point arguments, then
 * creates one 800 by 600 view controller that the fixture owns until destroy() or its destructor
 * ends it.
 */
#pragma once

#include <engine/embedder.h>

#include <QByteArrayList>
#include <QString>

#include <vector>

// One view controller made through the C interface, as a host makes it; destroyed with the fixture.
class EngineFixture
{
public:
    explicit EngineFixture(const QString &library, const QByteArrayList &arguments = {},
                           const QString &assets = {})
    {
        const QByteArray libraryUtf8 = library.toUtf8();
        const QByteArray assetsUtf8 = assets.toUtf8();
        // These point into the caller's QByteArrays and into the local UTF-8 copies, so they are
        // only sure to live for the create call below.
        std::vector<const char *> argv;
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        ZunoEngineProject project{};
        project.assets_path = assetsUtf8.constData();
        project.icu_data_path = "icudtl.dat";
        project.app_library_path = libraryUtf8.constData();
        project.entrypoint_argc = int(argv.size());
        project.entrypoint_argv = argv.data();
        _controller = ZunoViewControllerCreate(800, 600, &project);
    }
    ~EngineFixture() { destroy(); }
    EngineFixture(const EngineFixture &) = delete;
    // Copying is deleted because two fixtures would then destroy one controller.
    EngineFixture &operator=(const EngineFixture &) = delete;

    ZunoViewControllerRef controller() const { return _controller; }
    ZunoEngineRef engine() const { return ZunoViewControllerGetEngine(_controller); }
    ZunoViewRef view() const { return ZunoViewControllerGetView(_controller); }

    // Leaves the handle null, and the destructor calls this again.
    void destroy()
    {
        ZunoViewControllerDestroy(_controller);
        _controller = nullptr;
    }

private:
    ZunoViewControllerRef _controller = nullptr;
};
