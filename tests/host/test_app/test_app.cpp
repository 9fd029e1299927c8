// A stand-in application library for the engine, plug-in and host tests. Arguments it reads:
//   --delayed-content   the root widget arrives from a coroutine after the entry point returned
//   --no-content        it never puts a root widget into the view
//   --close-after-show  it closes its window as soon as that has been shown
//   --fail              after its content is up, a detached task fails and the entry point throws
// It prints "arg <index> <hex of the UTF-8 bytes>" for every argument and, when its window is
// shown, one line starting with "shown" that tells what it saw at that moment.

#include "common/channels.h"

#include <engine/app_entry.h>
#include <engine/binding.h>
#include <engine/channel.h>
#include <engine/plugin_registrar.h>

#include <QApplication>
#include <QCoroTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class ShowWatcher : public QObject
{
public:
    ShowWatcher(QWidget *root, bool closeAfterShow)
        : QObject(root), _root(root), _closeAfterShow(closeAfterShow)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == _root || _root->isAncestorOf(widget))
                _painted = true;
        }
        if (event->type() == QEvent::Show && watched == _root->window())
            windowShown();
        return false;
    }

    // Called once the root is in its view: a window already up was shown before any content.
    void attached()
    {
        if (_root->window()->isVisible())
            windowShown();
    }

private:
    void windowShown()
    {
        if (_shown)
            return;
        _shown = true;
        QWidget *window = _root->window();
        report(window);
        if (_closeAfterShow)
            QTimer::singleShot(0, window, &QWidget::close);
    }

    void report(QWidget *window) const
    {
        QStringList channels;
        for (const char *name : plugins::channels::all) {
            if (engine::MessageChannel(QString::fromLatin1(name)).hasHandler())
                channels.append(QString::fromLatin1(name));
        }
        const QRect frame = window->frameGeometry();
        std::printf("shown title=%s origin=%d,%d size=%dx%d painted-before-show=%d registrars=%s "
                    "channels=%s\n",
                    qPrintable(window->windowTitle()), frame.x(), frame.y(), window->width(),
                    window->height(), int(_painted),
                    qPrintable(engine::PluginRegistrar::registeredNames().join(u',')),
                    qPrintable(channels.join(u',')));
        std::fflush(stdout);
    }

    QWidget *_root;
    bool _closeAfterShow;
    bool _painted = false;
    bool _shown = false;
};

void startRoot(bool closeAfterShow)
{
    auto *root = new QLabel(u"test app"_s);
    root->setObjectName(u"testAppRoot"_s);
    root->setAutoFillBackground(true);
    auto *watcher = new ShowWatcher(root, closeAfterShow);
    engine::Binding::runApp(root);
    watcher->attached();
}

QCoro::Task<> startLater(bool closeAfterShow)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    startRoot(closeAfterShow);
}

QCoro::Task<> failLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("detached failure");
}

} // namespace

extern "C" ENGINE_ENTRY void zuno_app_main(int argc, const char *const *argv)
{
    engine::Binding::ensureInitialized();
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QByteArray(argv[i]));
        std::printf("arg %d %s\n", i, arguments.last().toHex().constData());
    }
    std::fflush(stdout);
    qApp->setProperty("testAppArguments", QVariant::fromValue(arguments));

    const bool closeAfterShow = arguments.contains("--close-after-show");
    if (arguments.contains("--no-content"))
        return;
    if (arguments.contains("--delayed-content"))
        engine::detach(startLater(closeAfterShow), u"test app start"_s);
    else
        startRoot(closeAfterShow);

    if (arguments.contains("--fail")) {
        engine::detach(failLater(), u"test app task"_s);
        throw std::runtime_error("entry point failure");
    }
}
