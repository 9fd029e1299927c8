#pragma once

#include "toolkit/button.h"
#include "toolkit/export.h"
#include "toolkit/overlay.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace tk {

class Label;

// A Material 3 alert dialog inside its window: corner 28, padding 24, 280 to 560 wide (or the
// maximum size set), title, content (text or any widget) and a row of actions at the end. Named
// by its title and described by its text for assistive technology; opens with the keyboard on its
// first action, so put the safe action (cancel) first.
// Typical use:
//   auto *d = new tk::Dialog(this);
//   d->setTitle(...); d->setText(...);
//   d->addAction(tr("Cancel"), tk::ButtonVariant::text, false);
//   d->addAction(tr("Delete"), tk::ButtonVariant::text, true)->setForeground(red);
//   const QVariant answer = co_await d->open();   // invalid: closed without an answer
class TOOLKIT_EXPORT Dialog : public ModalOverlay
{
    Q_OBJECT
public:
    explicit Dialog(const QWidget *context);

    // Both are plain text: a file name or any other outside text is never read as markup.
    void setTitle(const QString &title);
    // The title's label, for a weight or colour of its own.
    Label *titleLabel() const { return _title; }
    void setText(const QString &text);
    // Takes ownership; replaces the text. The content grows to fill the height when the
    // dialog has a fixed or maximum height larger than its natural one.
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    // An icon above a centred title (Material 3 "hero" icon).
    void setIcon(const QString &iconName);

    // A button that closes the dialog with result when pressed (set closes=false to keep it
    // open and only run onPressed). The button belongs to the dialog.
    Button *addAction(const QString &text, ButtonVariant variant, QVariant result = {},
                      std::function<void()> onPressed = {}, bool closes = true);
    // Puts a control made elsewhere into the actions row (takes ownership); it closes nothing
    // by itself.
    void addActionWidget(QWidget *action);

    // Width limits (default 280..560) and an optional maximum height (default: window - 48).
    void setWidthRange(int minWidth, int maxWidth);
    void setMaximumPanelHeight(int height);
    // The panel takes its maximum size whatever its content wants (editors, previews).
    void setFillMaximum(bool fill);
    // No padding inside the panel (custom layouts); the title and the actions row still show
    // only when set.
    void setBare(bool bare);
    void setPanelColor(const QColor &color);

    QWidget *panel() const { return _panel; }

protected:
    void layoutPanel() override;
    void animateIn() override;
    void animateOut() override;
    bool isOutsidePanel(const QPoint &pos) const override;
    void resizeEvent(QResizeEvent *event) override;
    // The first action of the row (the safe one, cancel, of a yes/no question), else the first
    // control.
    QWidget *defaultFocus() override;

private:
    QWidget *_panel;
    QVBoxLayout *_panelLayout;
    Label *_title = nullptr;
    class IconView *_icon = nullptr;
    QWidget *_content = nullptr;
    QHBoxLayout *_actions;
    int _minWidth = 280;
    int _maxWidth = 560;
    int _maxHeight = 0;
    bool _fill = false;
};

struct TOOLKIT_EXPORT DialogAction
{
    DialogAction() = default;
    DialogAction(QString text, QVariant result, ButtonVariant variant = ButtonVariant::text,
                 std::optional<QColor> foreground = std::nullopt)
        : text(std::move(text)), result(std::move(result)), variant(variant), foreground(foreground)
    {
    }

    QString text;
    QVariant result;
    ButtonVariant variant = ButtonVariant::text;
    std::optional<QColor> foreground;
    std::optional<QColor> background;
};

struct TOOLKIT_EXPORT AlertDialogOptions
{
    QString title;
    QString text;
    QWidget *content = nullptr;      // taken over; used instead of text when set
    std::vector<DialogAction> actions;
    bool barrierDismissible = true;
    QString objectName;
};

// Shows an alert dialog and gives the result of the action pressed, or an invalid QVariant
// when it was closed any other way (scrim tap, Escape).
TOOLKIT_EXPORT QCoro::Task<QVariant> showAlertDialog(const QWidget *context, AlertDialogOptions options);

} // namespace tk
