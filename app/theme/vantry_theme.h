#pragma once

#include <toolkit/theme.h>

#include <QColor>

// The app's light and dark themes.
class VantryTheme
{
public:
    static tk::Theme light(const QColor &primary, const QColor &secondary);
    static tk::Theme dark();

    // The type family of every style; the engine loads its files from the assets folder and Qt
    // falls back to the system family while they are missing.
    static QString fontFamily() { return QStringLiteral("Outfit"); }
    // The monospaced family of addresses, credentials and the editor, by its files' name: the
    // engine makes it resolve to the family the FiraCode files declare ("Fira Code").
    static QString monoFamily() { return QStringLiteral("FiraCode"); }

    // The red of errors and destructive actions and the green of what went well, the same in
    // both themes.
    static QColor errorRed() { return QColor::fromRgba(0xFFDC2626); }
    static QColor successGreen() { return QColor::fromRgba(0xFF16A34A); }
};
