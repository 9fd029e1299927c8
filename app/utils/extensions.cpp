/*
 * Reads the primary, surface and background colours from the theme that tk::Theme::of finds for
 * the given widget.
 */
#include "utils/extensions.h"

#include <toolkit/theme.h>

namespace ThemeExt {

QColor primary(const QWidget *context) { return tk::Theme::of(context).colorScheme.primary; }
QColor surface(const QWidget *context) { return tk::Theme::of(context).colorScheme.surface; }
QColor background(const QWidget *context) { return tk::Theme::of(context).colorScheme.background; }

} // namespace ThemeExt
