#pragma once

#include "localization/localization.h"

#include <QObject>
#include <QWidget>

namespace tk {
class Navigator;
class SnackBarMessenger;
} // namespace tk

// Drag scrolling with touch, mouse and trackpad on every scroll area of the application (the
// wheel and the scroll bars keep working). Text editors keep their drag for selecting text.
class AppScrollBehavior : public QObject
{
    Q_OBJECT

public:
    explicit AppScrollBehavior(QObject *parent = nullptr);
    ~AppScrollBehavior() override;

    // Gives the scroll area (or its viewport) drag scrolling; safe to call again.
    static void apply(QWidget *scrollArea);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The root view: themes, theme mode, locale, the navigator whose every route is laid out by an
// AppContainer, and the application-wide snack-bar messenger. The home route is the edition's
// home screen when signed in, else the welcome screen.
class VantryApp : public QWidget
{
    Q_OBJECT

public:
    // Throws FlavorConfigException when no flavour configuration is set.
    explicit VantryApp(bool isLoggedIn, QWidget *parent = nullptr);
    ~VantryApp() override;

    bool isLoggedIn() const { return _isLoggedIn; }
    tk::Navigator *navigator() const { return _navigator; }
    tk::SnackBarMessenger *messenger() const { return _messenger; }
    // The locale the screens are shown in.
    const AppLocale &locale() const { return _locale; }

    // Re-applies themes, theme mode and locale from the stores; the routes stay.
    void rebuild();

private:
    bool _isLoggedIn;
    QColor _primary;
    QColor _secondary;
    tk::Navigator *_navigator;
    tk::SnackBarMessenger *_messenger;
    AppScrollBehavior *_scrollBehavior;
    AppLocale _locale;
};
