#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace tk {
class Navigator;
}

// The child side of the end-to-end tests: one start of the real app (the engine loading data/app.so,
// the real plug-ins), driven through its widgets, reporting on its standard output.
namespace E2E {

// A line on standard output, at once.
void say(const QString &line);

// The host's window, which holds the engine's view (nullptr before runApp makes it); what is on
// screen is looked at below it with the screen tests' own lookups (widget_lookup.h).
QWidget *appWindow();
tk::Navigator *rootNavigator();

// The first line of standard input, without its line break (how the parent hands over a password).
QByteArray lineFromInput();

// As the host does: a 1280 x 720 window, the engine's view inside it, the plug-ins, then drive()
// on the running app. Gives drive's result, or 3 when the engine or its view cannot be made.
int runApp(char **argv, const std::function<int()> &drive);

} // namespace E2E
