/*
 * Builds the desktop pieces of an adaptive dialog: text-variant buttons that run a stored handler
 * when clicked, and a transparent surface with no margins that holds one field.
 */
#include "common/adaptive_dialog.h"

#include <toolkit/button.h>

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

tk::Button *adaptiveDialogAction(const QString &text, std::function<void()> onPressed,
                                 AdaptiveDialogActionOptions options)
{
    auto *button = new tk::Button(text, tk::ButtonVariant::text);
    if (options.isDestructiveAction)
        button->setForeground(QColor::fromRgba(0xFFF44336));
    // The handler is moved into the lambda, which lives as long as the button. Without a handler
    // the button still shows but cannot be pressed.
    if (onPressed)
        QObject::connect(button, &QPushButton::clicked, button, [handler = std::move(onPressed)] { handler(); });
    else
        button->setEnabled(false);
    return button;
}

QWidget *adaptiveDialogContent(QWidget *field)
{
    auto *surface = new QWidget;
    surface->setObjectName(u"adaptiveDialogContent"_s);
    surface->setAttribute(Qt::WA_TranslucentBackground);
    surface->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    return surface;
}
