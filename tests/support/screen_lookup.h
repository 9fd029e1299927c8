#pragma once

// How the screen tests look at what is on screen, one set for every test folder: controls by
// object name, label texts, snack-bar texts and the routes of the root view's navigator.

#include "vantry_app.h"

#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/snack_bar.h>

#include <QColor>
#include <QStringList>
#include <QWidget>

namespace TestSupport {

// The widget of that name below root that a user sees, or nullptr when none is shown.
template<typename T = QWidget>
T *find(const QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisibleTo(root->window()))
            return w;
    }
    return nullptr;
}

// The same, or when none is shown the first hidden one (for tests of what is hidden).
template<typename T = QWidget>
T *findAny(const QWidget *root, const QString &name)
{
    if (T *shown = find<T>(root, name))
        return shown;
    return root ? root->findChild<T *>(name) : nullptr;
}

// The whole text (not the cut one) of the label of that name, or "<no name>" when there is none.
inline QString labelText(const QWidget *root, const QString &name)
{
    const auto *label = findAny<tk::Label>(root, name);
    return label ? label->fullText() : QStringLiteral("<no %1>").arg(name);
}

// Texts of the snack bars on screen; one in the app's error red reads "red:" and its text.
inline QStringList snackTexts(const QWidget *window)
{
    QStringList texts;
    if (!window)
        return texts;
    for (const tk::SnackBar *bar : window->findChildren<tk::SnackBar *>()) {
        if (!bar->isVisible())
            continue;
        const bool red = bar->background() == QColor::fromRgba(0xFFDC2626);
        texts << (red ? QStringLiteral("red:") : QString()) + bar->text();
    }
    return texts;
}

// The object name of the root view's route content at index (0 is the bottom), or "".
inline QString pageName(const VantryApp &app, int index)
{
    const QWidget *page = app.navigator()->pageAt(index);
    return page ? page->objectName() : QString();
}

// The object names of the root view's route contents, from the bottom to the top.
inline QStringList routeNames(const VantryApp &app)
{
    QStringList names;
    for (int i = 0; i < app.navigator()->routeCount(); ++i)
        names << pageName(app, i);
    return names;
}

} // namespace TestSupport
