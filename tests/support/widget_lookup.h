#pragma once

// How the screen tests look at what is on screen and tap it, one set for every test folder (the
// end-to-end child too, which has the toolkit but not the app's headers): controls by object name,
// label texts, snack-bar texts, open dialogs and sheets, the routes of a navigator, and a tap.

#include <toolkit/dialog.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/overlay.h>
#include <toolkit/snack_bar.h>

#include <QColor>
#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace TestSupport {

// Lets queued work (layouts, posted events) run.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The widgets of that name below root that a user sees ("" for any name).
template<typename T = QWidget>
QList<T *> findAll(const QWidget *root, const QString &name)
{
    QList<T *> shown;
    if (!root)
        return shown;
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisibleTo(root->window()))
            shown << w;
    }
    return shown;
}

// The first of them, or nullptr when none is shown.
template<typename T = QWidget>
T *find(const QWidget *root, const QString &name)
{
    return findAll<T>(root, name).value(0);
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

// The open dialog (or, with T = tk::ModalOverlay, sheet) of that name in root's window ("" for
// any), not one that is closing; nullptr when none is.
template<typename T = tk::Dialog>
T *openDialog(const QWidget *root, const QString &name = {})
{
    if (!root)
        return nullptr;
    for (T *o : root->window()->findChildren<T *>(name)) {
        if (o->isOpen() && !o->isClosed())
            return o;
    }
    return nullptr;
}

// The object names of a navigator's route contents, from the bottom to the top.
inline QStringList routeNames(const tk::Navigator *navigator)
{
    QStringList names;
    for (int i = 0; navigator && i < navigator->routeCount(); ++i) {
        const QWidget *page = navigator->pageAt(i);
        names << (page ? page->objectName() : QString());
    }
    return names;
}

// A tap of the pointer on w near its left edge (a card's own buttons lie on its right), then the
// event loop runs what it started.
inline void click(QWidget *w)
{
    QVERIFY(w);
    QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(qMin(12, w->width() / 2), w->height() / 2));
    settle();
}

} // namespace TestSupport
