#pragma once

#include <QCoroTask>

class QWidget;

// Start-up: loads the local stores, decides whether a user is signed in, starts the background
// profile refresh and then the root view. Completes once the root view (or, when start-up fails
// as a whole, the critical error screen) has been handed to the engine. Never throws.
QCoro::Task<void> bootstrap();

// The one screen shown when start-up fails as a whole.
QWidget *createCriticalErrorApp(const QString &errorText);
