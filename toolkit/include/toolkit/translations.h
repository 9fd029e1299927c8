#pragma once

#include "toolkit/export.h"

#include <QLocale>

namespace tk {

// Installs Qt's own translations ("qtbase_<lang>") for locale, replacing the ones installed by
// an earlier call. English needs none and succeeds; gives false when no file was found.
TOOLKIT_EXPORT bool loadToolkitTranslations(const QLocale &locale);

} // namespace tk
