#pragma once

class QWidget;

namespace engine {

// Internal: where the binding puts the app's root widget. The view controller registers its view.
namespace ViewHost {
QWidget *currentView();
void setCurrentView(QWidget *view);
void setContent(QWidget *view, QWidget *root);
} // namespace ViewHost

} // namespace engine
