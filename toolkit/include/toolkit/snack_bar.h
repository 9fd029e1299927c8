#pragma once

#include "toolkit/export.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace tk {

// Floating bars keep 8 from the window's edges and have rounded corners; a fixed bar sits on the
// bottom edge across the page (the visible scaffold, else the whole window), square.
enum class SnackBarBehavior { floating, fixed };

struct TOOLKIT_EXPORT SnackBarOptions
{
    QString text;
    std::optional<QColor> background;           // none: the theme's snack-bar colour (inverse surface)
    std::optional<QColor> foreground;           // none: readable on the background
    std::optional<std::chrono::milliseconds> duration;  // none: the theme's default (4 s)
    QString actionLabel;                        // empty: no action
    std::function<void()> onAction;             // run after the snack bar starts hiding
    bool hideCurrent = false;                   // hide the one on screen first (queued ones stay)
    SnackBarBehavior behavior = SnackBarBehavior::floating;
    QString objectName;                         // for tests
};

class SnackBar;

// One per window: keeps a queue of snack bars and shows one at a time at its bottom (floating 8
// from the window's edges, or fixed to the bottom edge), and keeps it placed as the window resizes.
// A bar is a message the user must see: it is shown above the modal layers (dialogs, sheets) of
// the top-level window, also when the messenger serves a widget inside that window.
class TOOLKIT_EXPORT SnackBarMessenger : public QWidget
{
    Q_OBJECT
public:
    // Becomes a child of window (its top-level widget or any container that should host bars).
    explicit SnackBarMessenger(QWidget *window);
    ~SnackBarMessenger() override;

    // Queues a snack bar; it shows at once when none is on screen.
    void show(const SnackBarOptions &options);
    // Starts hiding the snack bar on screen (the next queued one follows); no-op without one.
    void hideCurrent();
    // Removes the current one at once, without animation.
    void removeCurrent();
    // Drops the queue and removes the current one.
    void clear();

    SnackBar *current() const;
    int queuedCount() const { return int(_queue.size()); }
    // Space kept below a bar (e.g. a bottom navigation bar's height); default 0.
    void setBottomInset(int inset);

    // The messenger of the nearest ancestor of w (w included) that hosts one, or nullptr.
    static SnackBarMessenger *of(const QWidget *w);
    // The application-wide messenger (the root view registers its own); may be nullptr.
    static void setApplicationMessenger(SnackBarMessenger *messenger);
    static SnackBarMessenger *applicationMessenger();
    // The window's messenger, created when missing.
    static SnackBarMessenger *ensure(QWidget *window);
    // Puts the snack bars of w's top-level window back above everything else in it (a modal layer
    // that opens calls this).
    static void raiseBars(const QWidget *w);

Q_SIGNALS:
    void snackBarShown(tk::SnackBar *bar);
    void snackBarClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showNext();
    // Takes the top-level window of the host as parent, so that a bar can rise above its layers.
    void rehome();
    void place();
    void finishHide();

    QPointer<QWidget> _host;
    std::deque<SnackBarOptions> _queue;
    QPointer<SnackBar> _current;
    bool _hiding = false;
    int _bottomInset = 0;
};

// The bar itself: at least 48 high, corner 4 when floating (square when fixed), text and an
// optional action.
class TOOLKIT_EXPORT SnackBar : public QWidget
{
    Q_OBJECT
public:
    explicit SnackBar(const SnackBarOptions &options, QWidget *parent = nullptr);

    QString text() const;
    QColor background() const { return _background; }
    std::chrono::milliseconds duration() const { return _duration; }
    SnackBarBehavior behavior() const { return _behavior; }
    QWidget *actionButton() const { return _action; }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

Q_SIGNALS:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class SnackBarMessenger;
    QLabel *_label;
    QWidget *_action = nullptr;
    QColor _background;
    std::chrono::milliseconds _duration;
    SnackBarBehavior _behavior;
    std::function<void()> _onAction;
};

// Shows a snack bar on the messenger nearest to context, else on the application-wide one;
// without either the message is dropped. Never throws.
TOOLKIT_EXPORT void showSnackBar(const QWidget *context, const SnackBarOptions &options);

} // namespace tk
