#pragma once

#include <QStringList>

// Stand-ins for the url_launcher plug-in's side of "vantry/url_launcher".
namespace TestSupport {

// The addresses "launch" was asked to open, oldest first.
QStringList &launchedUrls();

// Records each "launch" and answers that nothing was opened (callers must not care); any other
// method fails with MissingPluginException. Clears launchedUrls().
void installRecordingUrlLauncher();

// Fails every call with PlatformException("no_app").
void installFailingUrlLauncher();

// Takes the handler off: calls then fail with MissingPluginException.
void removeUrlLauncher();

} // namespace TestSupport
