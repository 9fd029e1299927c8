/*
 * Keeps the app's root widget in a guarded pointer and hands it to the current engine view,
 * creating a QApplication on demand. detach runs a task inside a wrapper coroutine that writes any
 * escaping exception to stderr.
 */
#include "engine/binding.h"
#include "engine_view.h"
#include "view_host.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>

namespace engine {

namespace {
QPointer<QWidget> g_root;
}

void Binding::ensureInitialized()
{
    if (!QCoreApplication::instance()) {
        // Static, because QApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "vantry_desktop";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

void Binding::runApp(QWidget *root)
{
    ensureInitialized();
    // The QPointer reads null once the old root was deleted elsewhere, so this delete then does
    // nothing.
    delete g_root;
    g_root = root;
    // Without a view the root is shown as its own top-level window.
    if (EngineView *view = ViewHost::currentView())
        view->setContent(root);
    else
        root->show();
}

QWidget *Binding::rootParent()
{
    return ViewHost::currentView();
}

QWidget *Binding::rootWidget()
{
    return g_root;
}

namespace {
QCoro::Task<> runDetached(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Unhandled exception in %s: %s\n",
                     what.isEmpty() ? "detached task" : qPrintable(what), e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception in %s\n",
                     what.isEmpty() ? "detached task" : qPrintable(what));
    }
}
} // namespace

void detach(QCoro::Task<> task, QString what)
{
    // The wrapper catches everything, so dropping its handle is safe: the frame runs to its end.
    runDetached(std::move(task), std::move(what));
}

} // namespace engine
