#pragma once

// What the screen tests look at on the app's own root view, beside the widget lookups every test
// folder shares (widget_lookup.h): the routes of its navigator.

#include "vantry_app.h"
#include "widget_lookup.h"

#include <QStringList>
#include <QWidget>

namespace TestSupport {

// The object name of the root view's route content at index (0 is the bottom), or "".
inline QString pageName(const VantryApp &app, int index)
{
    const QWidget *page = app.navigator()->pageAt(index);
    return page ? page->objectName() : QString();
}

// The object names of the root view's route contents, from the bottom to the top.
inline QStringList routeNames(const VantryApp &app)
{
    return routeNames(app.navigator());
}

} // namespace TestSupport
