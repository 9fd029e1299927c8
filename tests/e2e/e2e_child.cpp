/*
 * Runs the real app inside this process for end-to-end checks. runApp builds the application,
 * points the engine at the assets and ICU data beside the app library, creates a 1280 x 720 view,
 * registers the plug-ins and embeds the view's widget in a host window. The file-level host
 * pointer is set only while drive() runs, and appWindow and rootNavigator reach the screen through
 * it. say and lineFromInput form the line-based channel to the parent process.
 */
#include "e2e_child.h"

#include "widget_lookup.h"

#include <engine/embedder.h>
#include <registrant/plugin_registrant.h>
#include <toolkit/navigator.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace E2E {

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    // Flushing makes the line reach a piped parent at once.
    std::fflush(stdout);
}

namespace {

QWidget *host = nullptr;

} // namespace

QWidget *appWindow()
{
    return host;
}

tk::Navigator *rootNavigator()
{
    return TestSupport::find<tk::Navigator>(host, u"rootNavigator"_s);
}

QByteArray lineFromInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray line = in.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    return line;
}

int runApp(char **argv, const std::function<int()> &drive)
{
    // Only the program name is passed to the application.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // The app does not quit when its window closes; drive() decides when the run ends.
    application.setQuitOnLastWindowClosed(false);

    const QByteArray app = ZUNO_APP_LIBRARY;
    const QByteArray data = QFileInfo(QFile::decodeName(app)).absolutePath().toUtf8();
    const QByteArray assets = data + "/assets";
    const QByteArray icu = data + "/icudtl.dat";
    ZunoEngineProject project{};
    project.assets_path = assets.constData();
    project.icu_data_path = icu.constData();
    project.app_library_path = app.constData();

    QWidget window;
    window.resize(1280, 720);
    ZunoViewControllerRef controller = ZunoViewControllerCreate(1280, 720, &project);
    ZunoEngineRef engine = ZunoViewControllerGetEngine(controller);
    ZunoViewRef view = ZunoViewControllerGetView(controller);
    if (!engine || !view) {
        std::fputs("e2e start failed: no engine or view\n", stderr);
        return 3;
    }
    RegisterAllPlugins(engine);
    QWidget *content = QWidget::find(WId(ZunoViewGetNativeWindow(view)));
    if (!content) {
        std::fputs("e2e start failed: no view widget\n", stderr);
        return 3;
    }
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window.show();
    host = &window;

    const int code = drive();
    // host is cleared before the controller is destroyed, so no lookup reaches a torn-down view.
    host = nullptr;
    ZunoViewControllerDestroy(controller);
    return code;
}

} // namespace E2E
