#pragma once

#include "engine/export.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace engine {

// The app's link to the engine: the view its root widget goes into.
class ENGINE_EXPORT Binding
{
public:
    // Makes sure a QApplication and the binding exist; safe to call any number of times.
    static void ensureInitialized();

    // Puts root into the engine's view, replacing (and deleting) any earlier root. Takes ownership.
    static void runApp(QWidget *root);

    // The engine's view, where runApp puts the root: a root made with it as its parent is styled
    // once, not again when it moves in. Null without a view.
    static QWidget *rootParent();

    // The current root widget, or null before runApp.
    static QWidget *rootWidget();
};

// Starts a task without waiting for it; a failure that escapes it is reported on the console
// as the engine's report of an unhandled error ("Unhandled exception in <what>: <message>").
ENGINE_EXPORT void detach(QCoro::Task<> task, QString what = {});

} // namespace engine
