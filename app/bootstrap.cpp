#include "bootstrap.h"

#include "flavors.h"
#include "vantry_app.h"

#include "services/api_service.h"
#include "services/industry_service.h"
#include "services/locale_store.h"
#include "services/page_store.h"
#include "services/preferences_store.h"
#include "services/profile_store.h"
#include "services/secure_storage.h"
#include "services/session_manager.h"
#include "services/theme_store.h"

#include <engine/binding.h>
#include <toolkit/scaffold.h>

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

// The error's text form and what we can say of where it came from. C++ has no portable stack
// trace, so the "trace" names the exception's type.
struct ErrorReport
{
    QString text;
    QString trace;
};

QString demangled(const std::type_info *type)
{
    if (!type)
        return u"<unknown exception>"_s;
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                 std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

// Call only from inside a catch block.
ErrorReport currentError()
{
    ErrorReport report;
    report.trace = u"#0 thrown as "_s + demangled(abi::__cxa_current_exception_type());
    try {
        throw;
    } catch (const std::exception &e) {
        report.text = QString::fromUtf8(e.what());
    } catch (...) {
        report.text = u"Unknown error"_s;
    }
    return report;
}

// One write, so that the line and its trace stay together on the console.
void printError(const char *prefix, const ErrorReport &report)
{
    const QByteArray line = QByteArray(prefix) + report.text.toUtf8() + '\n' + report.trace.toUtf8() + '\n';
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

// A store initialisation whose failure is printed and does not stop start-up.
QCoro::Task<void> guarded(const char *prefix, QCoro::Task<void> (*init)())
{
    try {
        co_await init();
    } catch (...) {
        printError(prefix, currentError());
    }
}

QCoro::Task<void> initThemeStore() { co_await ThemeStore::instance().init(); }
QCoro::Task<void> initLocaleStore() { co_await LocaleStore::instance().init(); }
QCoro::Task<void> initIndustryService() { co_await IndustryService::instance().init(); }
QCoro::Task<void> initProfileStore() { co_await ProfileStore::instance().init(); }

// Runs while the root view is already up; each call handles its own failures, and one that still
// escapes ends up in the engine's report of the detached task.
QCoro::Task<void> _fetchProfile()
{
    co_await PageStore::instance().init();
    co_await ApiService::fetchProfileInfo();
    const std::optional<QString> pageId = co_await SessionManager::getSelectedPageId();
    if (pageId)
        co_await ApiService::fetchPageDetail(*pageId);
}

QCoro::Task<bool> isSignedIn()
{
    // Not awaited inside the if: GCC 12 resumes a dead frame when such an await really suspends.
    const bool hasLoginKey = co_await SecureEntry::isPresent(SessionKeys::loginKey);
    if (!hasLoginKey)
        co_return false;
    co_return PreferencesStore::instance().containsKey(SessionKeys::userId);
}

} // namespace

QWidget *createCriticalErrorApp(const QString &errorText)
{
    // A bare page of the toolkit's default theme: no title, no navigation, no stores.
    auto *app = new tk::Scaffold;
    app->setObjectName(u"criticalStartupError"_s);
    app->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *label = new QLabel(u"Critical Startup Error:\n"_s + errorText);
    label->setObjectName(u"criticalStartupErrorText"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Its own style sheet, so that no application theme can recolour it.
    label->setStyleSheet(u"QLabel { color: #F44336; font-size: 16px; background: transparent; }"_s);
    layout->addWidget(label);
    app->setBody(body);
    return app;
}

QCoro::Task<void> bootstrap()
{
    try {
        engine::Binding::ensureInitialized();

        // Reading the options is where a missing flavour configuration stops start-up. Nothing on
        // this desktop platform initialises Firebase with them, so its readiness is already given.
        [[maybe_unused]] const AppConfig::FirebaseOptions &options = FlavorConfig::instance().values.firebaseOptions;

        co_await guarded("❌ ERROR INITIALIZING THEMESTORE: ", initThemeStore);
        co_await guarded("❌ ERROR INITIALIZING LOCALESTORE: ", initLocaleStore);
        co_await guarded("❌ ERROR INITIALIZING INDUSTRYSERVICE: ", initIndustryService);

        const bool isLoggedIn = co_await isSignedIn();
        if (isLoggedIn) {
            co_await guarded("❌ ERROR INITIALIZING PROFILESTORE: ", initProfileStore);
            engine::detach(_fetchProfile(), u"_fetchProfile"_s);
        }

        // Made inside the engine's view, so that its screen is styled once.
        engine::Binding::runApp(new VantryApp(isLoggedIn, engine::Binding::rootParent()));
        co_return;
    } catch (...) {
        const ErrorReport report = currentError();
        printError("❌ CRITICAL STARTUP ERROR: ", report);
        engine::Binding::runApp(createCriticalErrorApp(report.text));
    }
}
