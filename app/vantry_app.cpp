#include "vantry_app.h"

#include "app_container.h"
#include "common/global_keys.h"
#include "flavors.h"
#include "localization/kit_texts.h"
#include "screens/consumer/cart_bubble_controller.h"
#include "theme/vantry_theme.h"

#include "services/locale_store.h"
#include "services/theme_store.h"

#include "screens/auth/welcome_page.h"

#include <toolkit/navigator.h>
#include <toolkit/scaffold.h>
#include <toolkit/snack_bar.h>
#include <toolkit/theme.h>
#include <toolkit/translations.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScroller>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

tk::ThemeMode toolkitMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light: return tk::ThemeMode::light;
    case ThemeMode::dark: return tk::ThemeMode::dark;
    case ThemeMode::system: break;
    }
    return tk::ThemeMode::system;
}

const char *const scrollBehaviorApplied = "vantryDragScroll";

} // namespace

AppScrollBehavior::AppScrollBehavior(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

AppScrollBehavior::~AppScrollBehavior()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void AppScrollBehavior::apply(QWidget *widget)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    if (!area || qobject_cast<QTextEdit *>(area) || qobject_cast<QPlainTextEdit *>(area))
        return;
    // A popup's list (a combo box's) selects by dragging.
    if (area->window()->windowType() == Qt::Popup)
        return;
    QWidget *viewport = area->viewport();
    if (!viewport || viewport->property(scrollBehaviorApplied).toBool())
        return;
    viewport->setProperty(scrollBehaviorApplied, true);
    // Mouse drags cover touch too: Qt turns unhandled touches into mouse events.
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScrollerProperties properties = QScroller::scroller(viewport)->scrollerProperties();
    // Presses reach the rows at once; only a drag turns into scrolling.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScroller::scroller(viewport)->setScrollerProperties(properties);
}

bool AppScrollBehavior::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish && watched->isWidgetType())
        apply(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}

VantryApp::VantryApp(bool isLoggedIn, QWidget *parent)
    : QWidget(parent), _isLoggedIn(isLoggedIn), _navigator(nullptr), _messenger(nullptr), _scrollBehavior(nullptr)
{
    setObjectName(u"vantryApp"_s);

    // Fixed once per root view; an unset configuration is not the consumer edition.
    const bool consumer = FlavorConfig::isInitialized() && FlavorConfig::instance().flavor == AppFlavor::consumer;
    _primary = QColor::fromRgba(consumer ? 0xFF3EABDF : 0xFF1A1A2E);
    _secondary = QColor::fromRgba(consumer ? 0xFF1A1A2E : 0xFF3EABDF);

    const FlavorConfig &config = FlavorConfig::instance();
    setWindowTitle(config.values.appName);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new tk::Navigator(this);
    _navigator->setObjectName(u"rootNavigator"_s);
    // Each route's container is made inside the navigator, where it stays: with the application's
    // style sheet, every move of a built screen to another parent works out all its styles again.
    _navigator->setRouteWrapper([navigator = _navigator](QWidget *content) -> QWidget * {
        return new AppContainer(content, navigator);
    });
    layout->addWidget(_navigator);

    _messenger = new tk::SnackBarMessenger(this);
    scaffoldMessengerKey.attach(_messenger);
    tk::SnackBarMessenger::setApplicationMessenger(_messenger);
    if (_isLoggedIn)
        cartNavigatorKey.attach(_navigator);

    _scrollBehavior = new AppScrollBehavior(this);

    rebuild();

    if (_isLoggedIn) {
        _navigator->push(config.values.home ? config.values.home() : nullptr);
    } else {
        // The first screen of a signed-out start, built where it stays.
        AppContainer *route = AppContainer::build([](QWidget *parent) { return new WelcomePage(parent); }, _navigator);
        _navigator->pushWrapped(route, route->child());
    }

    connect(&ThemeStore::instance(), &ThemeStore::changed, this, &VantryApp::rebuild);
    connect(&LocaleStore::instance(), &LocaleStore::changed, this, &VantryApp::rebuild);
}

VantryApp::~VantryApp()
{
    scaffoldMessengerKey.detach(_messenger);
    cartNavigatorKey.detach(_navigator);
    if (tk::SnackBarMessenger::applicationMessenger() == _messenger)
        tk::SnackBarMessenger::setApplicationMessenger(nullptr);
}

void VantryApp::rebuild()
{
    auto &themes = tk::ThemeController::instance();
    themes.setThemes(VantryTheme::light(_primary, _secondary), VantryTheme::dark());
    themes.setMode(toolkitMode(ThemeStore::instance().mode()));

    _locale = SDelegate::resolve(LocaleStore::instance().locale(), QLocale::system().uiLanguages());
    setProperty(S::scopeProperty, QVariant::fromValue(_locale));
    S::setCurrent(_locale);
    setLocale(_locale.toQLocale());
    tk::loadToolkitTranslations(_locale.toQLocale());
    // The kit's own words beside Qt's: installed again so that the kit hears the language change.
    static KitTexts *kitTexts = new KitTexts(qApp);
    QCoreApplication::removeTranslator(kitTexts);
    kitTexts->setLocale(_locale);
    QCoreApplication::installTranslator(kitTexts);
}
