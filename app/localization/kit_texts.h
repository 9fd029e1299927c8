#pragma once

#include "localization/localization.h"

#include <QTranslator>

// The few words the widget kit shows that Qt's own translations lack (a password field's "Show"
// and "Hide"), answered from the app's table in the language of the locale set.
class KitTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    void setLocale(const AppLocale &locale) { _s = S(locale); }

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

private:
    S _s{AppLocale(u"en")};
};
