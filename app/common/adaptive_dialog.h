#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tk {
class Button;
}

struct AdaptiveDialogActionOptions
{
    bool isDefaultAction = false; // accepted for the other platforms' dialogs; no effect here
    bool isDestructiveAction = false;
};

// A dialog button: on the desktop a text button, its text red (0xFFF44336) when destructive.
// An empty onPressed disables it.
tk::Button *adaptiveDialogAction(const QString &text, std::function<void()> onPressed,
                                 AdaptiveDialogActionOptions options = {});

// Puts a text field on a transparent surface so that it can sit inside a dialog. Takes ownership.
QWidget *adaptiveDialogContent(QWidget *field);
