/*
 * Installs at most one Qt translator for the standard dialog texts, replacing the one from the
 * previous call.
 */
#include "toolkit/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace tk {

bool loadToolkitTranslations(const QLocale &locale)
{
    static QPointer<QTranslator> installed;
    if (!QCoreApplication::instance())
        return false;
    // The old translator is removed and deleted first, so switching to English also drops it; the
    // QPointer is null if it was already deleted.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // English and C need no catalogue and count as success.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase_<lang> holds the texts of the standard dialogs and buttons; "qt_" is the older meta catalogue.
    if (translator->load(locale, u"qtbase"_s, u"_"_s, dir) || translator->load(locale, u"qt"_s, u"_"_s, dir)) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
        return true;
    }
    delete translator;
    return false;
}

} // namespace tk
