#pragma once

#include <QColor>

class QWidget;

// Colours of the colour scheme of the theme nearest to a place in the screen tree.
namespace ThemeExt {

QColor primary(const QWidget *context);
QColor surface(const QWidget *context);
QColor background(const QWidget *context); // 0xFFF8F9FA light, 0xFF121212 dark with the app's themes

} // namespace ThemeExt
