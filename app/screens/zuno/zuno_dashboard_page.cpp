/*
 * Hosts the Zuno dashboard. The page widget owns a state object, which builds a scaffold with an
 * app bar, a swappable tab body, a bottom navigation bar and an add button, and then drives all
 * data loading. Every visible change goes through rebuild. It recreates the tab body only when the
 * tab, theme or texts changed, and otherwise refreshes the Drive or Settings tab in place.
 * Asynchronous work (listings, plan and quota, site switching, store errors) runs as detached
 * coroutines. These check alive() after each await and compare sequence counters, so answers for a
 * closed page or a superseded request are dropped.
 */
#include "screens/zuno/zuno_dashboard_page.h"

#include "screens/zuno/zuno_dashboard_page_state.h"

#include "common/app_snack.h"
#include "localization/localization.h"
#include "screens/zuno/zuno_connect_tab.h"
#include "screens/zuno/zuno_dashboard_widgets.h"
#include "screens/zuno/zuno_drive_connect_page.h"
#include "screens/zuno/zuno_subscription_page.h"
#include "services/iap_service.h"
#include "services/webdav_service.h"
#include "theme/vantry_theme.h"

#include <engine/binding.h>
#include <toolkit/app_bar.h>
#include <toolkit/button.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/list_view.h>
#include <toolkit/navigator.h>
#include <toolkit/scaffold.h>
#include <toolkit/snack_bar.h>
#include <toolkit/tabs.h>
#include <toolkit/theme.h>

#include <QApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

QString failureText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The site the connection of the moment serves.
QString connectionKey()
{
    // Host, user name and page id joined with newlines, with missing parts empty. A change in any
    // of the three gives a different key.
    const WebDAVService &dav = WebDAVService::instance();
    return dav.host().value_or(QString()) + u'\n' + dav.username().value_or(QString()) + u'\n'
           + dav.pageId().value_or(QString());
}

} // namespace

// Opens on tab 0, the Drive tab.
ZunoDashboardPage::ZunoDashboardPage(QWidget *parent) : ZunoDashboardPage(0, parent) {}

ZunoDashboardPage::ZunoDashboardPage(int initialTab, QWidget *parent) : QWidget(parent), _initialTab(initialTab)
{
    setObjectName(u"zunoDashboardPage"_s);
    // The state exists before start runs, so handlers installed during start can reach it through
    // the page.
    _state = new ZunoDashboardPageState(this, initialTab);
    _state->start();
}

ZunoDashboardPage::~ZunoDashboardPage()
{
    // _state is nulled after deletion, so changeEvent and the store error handler, which both
    // check it, do nothing during the rest of teardown.
    delete _state;
    _state = nullptr;
}

void ZunoDashboardPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (!_state)
        return;
    // The theme or the language changed: the colours and texts drawn from them follow.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)
        _state->_retranslate();
    else if (event->type() == QEvent::PaletteChange)
        _state->rebuild();
}

ZunoDashboardPageState::ZunoDashboardPageState(ZunoDashboardPage *page, int initialTab)
    : _currentTab(initialTab), _page(page), _self(page)
{
    // The model is a child of the state, not of a tab body, so it survives body rebuilds and each
    // new Drive list is pointed at it.
    _model = new DriveItemsModel(this);
}

ZunoDashboardPageState::~ZunoDashboardPageState()
{
    // The handler stays installed; it does nothing once the screen is gone.
    IAPService::instance().dispose();
}

bool ZunoDashboardPageState::alive(const QPointer<ZunoDashboardPage> &page)
{
    // A page counts as alive only while the navigator still shows it, not merely while the widget
    // exists.
    return tk::Navigator::isStillShown(page);
}

QString ZunoDashboardPageState::_t(const char *key) const
{
    return S::of(_page).get(QString::fromLatin1(key));
}

bool ZunoDashboardPageState::isDark() const
{
    return tk::Theme::of(_page).isDark();
}

void ZunoDashboardPageState::start()
{
    auto *layout = new QVBoxLayout(_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _scaffold = new tk::Scaffold;
    _scaffold->setObjectName(u"zunoDashboardScaffold"_s);
    layout->addWidget(_scaffold);

    // App bar: the product's name over the connection's name, then switch site and refresh.
    auto *bar = new tk::AppBar;
    bar->setObjectName(u"zunoDashboardAppBar"_s);
    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(12);
    auto *logo = new tk::IconView(u"cloud_done"_s, 26);
    logo->setColor(tk::ColorRole::primary);
    titleRow->addWidget(logo, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto *name = new tk::Label(u"Vantry Zuno"_s, tk::TextRole::titleMedium);
    name->setObjectName(u"zunoDashboardTitle"_s);
    name->setWeight(QFont::Bold);
    lines->addWidget(name);
    auto *connection = new tk::Label(QString(), tk::TextRole::bodySmall);
    connection->setObjectName(u"zunoDashboardConnection"_s);
    // Plain text, so a connection label is never interpreted as markup.
    connection->setTextFormat(Qt::PlainText);
    connection->setColor(tk::ColorRole::onSurfaceVariant);
    connection->setElided(true);
    _connectionLine = connection;
    lines->addWidget(connection);
    titleRow->addLayout(lines, 1);
    bar->setTitleWidget(title);

    tk::IconButton *swap = _switchButton = bar->addActionIcon(u"swap_horiz"_s, _t("zunoSwitchSite"), [this] {
        engine::detach(_switchDrive(), u"ZunoDashboardPage._switchDrive"_s);
    });
    swap->setObjectName(u"zunoSwitchSite"_s);
    // Refresh only lists the Drive folder; on the other tabs it does nothing.
    tk::IconButton *refresh = _refreshButton = bar->addActionIcon(u"refresh"_s, QString(), [this] {
        if (_currentTab == 0)
            engine::detach(_loadDriveItems(), u"ZunoDashboardPage._loadDriveItems"_s);
    });
    refresh->setObjectName(u"zunoRefresh"_s);
    refresh->setToolTip(QString());
    _scaffold->setAppBar(bar);

    auto *body = new QWidget;
    body->setObjectName(u"zunoDashboardBody"_s);
    _bodyLayout = new QVBoxLayout(body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    _bodyLayout->setSpacing(0);
    _scaffold->setBody(body);

    _navigation = new tk::NavigationBar;
    _navigation->setObjectName(u"zunoDashboardNavigation"_s);
    // Outlined icons that become filled when selected.
    _navigation->addDestination(u"folder"_s, QString(), QString(), tk::IconStyle::outlined);
    _navigation->addDestination(u"smart_toy"_s, QString(), QString(), tk::IconStyle::outlined);
    _navigation->addDestination(u"settings"_s, QString(), QString(), tk::IconStyle::outlined);
    QObject::connect(_navigation, &tk::NavigationBar::destinationSelected, this, [this](int index) { _selectTab(index); });
    _scaffold->setBottomBar(_navigation);

    _addButton = new tk::FloatingActionButton(u"add"_s);
    _addButton->setObjectName(u"zunoAddButton"_s);
    _addButton->setCircular(true);
    _addButton->setBackground(tk::ColorRole::primary);
    _addButton->setForeground(QColor(Qt::white));
    QObject::connect(_addButton, &QPushButton::clicked, this, [this] { _showAddSheet(); });
    _scaffold->setFloatingActionButton(_addButton);

    // _retranslate sets the texts and then calls rebuild, which builds the first tab body. Every
    // widget above must already exist, because rebuild uses them without null checks.
    _retranslate();

    // Start: the first listing alone, then plan and quota; the store's handler and start-up.
    engine::detach(_initDashboard(), u"ZunoDashboardPage._initDashboard"_s);
    // The store error handler is installed before the store starts.
    _wireIapCallbacks();
    engine::detach(IAPService::instance().init(), u"IAPService.init"_s);
}

// Plan and quota are fetched only after the first listing has finished, so the two do not compete
// at startup.
QCoro::Task<void> ZunoDashboardPageState::_initDashboard()
{
    QPointer<ZunoDashboardPage> self = _self;
    co_await _loadDriveItems();
    if (!alive(self))
        co_return;
    engine::detach(_refreshPlanAndQuota(), u"ZunoDashboardPage._refreshPlanAndQuota"_s);
}

void ZunoDashboardPageState::_wireIapCallbacks()
{
    QPointer<ZunoDashboardPage> page = _self;
    // Captures only a guarded page pointer, so a store error that arrives after the page has gone
    // is dropped.
    IAPService::instance().onError = [page](const QString &message) {
        if (alive(page) && page->_state)
            page->_state->_onStoreError(message);
    };
}

void ZunoDashboardPageState::_onStoreError(const QString &message)
{
    // Built here rather than through showAppSnack: it waits behind a bar already on screen and
    // lasts the toolkit's default time.
    tk::SnackBarOptions options;
    options.text = message;
    options.background = VantryTheme::errorRed();
    options.objectName = u"zunoStoreError"_s;
    tk::showSnackBar(_page, options);
}

QCoro::Task<void> ZunoDashboardPageState::_loadDriveItems()
{
    QPointer<ZunoDashboardPage> self = _self;
    // Each call takes a new number, and only the newest call may apply its result. Example: a
    // refresh takes 7 and a crumb tap then takes 8. When 7 returns, _listingSequence is 8, so 7 is
    // dropped and _loading stays true until 8 ends.
    const int sequence = ++_listingSequence;
    // The path is copied because _currentPath may change while the request is out.
    const QString path = _currentPath;
    _loading = true;
    // Shows the spinner at once, while _items still holds the previous listing.
    rebuild();
    std::optional<QList<WebDAVItem>> result;
    QString failure;
    try {
        result = co_await WebDAVService::instance().listItems(path);
    } catch (const std::exception &e) {
        failure = failureText(e);
    } catch (...) {
        failure = u"Unknown error"_s;
    }
    if (!alive(self))
        co_return;
    // A listing overtaken by a newer one (another folder, or a refresh) changes nothing.
    if (sequence != _listingSequence)
        co_return;
    QList<WebDAVItem> previous;
    if (result) {
        // Sorting a large folder takes the UI thread longer than a frame: a worker does it.
        DriveFormats::ListingFacts facts = co_await QtConcurrent::run(DriveFormats::ListingFactsJob(*result));
        // Checked again because the worker's await leaves room for a newer listing to start or for
        // the page to close.
        if (!alive(self) || sequence != _listingSequence)
            co_return;
        // The old entries are moved out rather than freed here. They go to releaseDriveItems after
        // rebuild has moved the model onto the new ones.
        previous = std::exchange(_items, std::move(*result));
        _itemsFacts = std::move(facts);
        // Bumping the generation is what makes _refreshDriveTab reload the model.
        ++_itemsGeneration;
    } else {
        QString text = _t("zunoReadDriveFailed");
        text.replace(u"{error}"_s, failure);
        // On failure the entries and the generation stay unchanged, so the list keeps showing the
        // last folder that listed successfully.
        showAppSnack(_page, text);
    }
    _loading = false;
    rebuild();
    // The rows have moved on to the new entries (when the Drive tab is shown).
    releaseDriveItems(std::move(previous));
}

QCoro::Task<void> ZunoDashboardPageState::_refreshPlanAndQuota()
{
    QPointer<ZunoDashboardPage> self = _self;
    const int sequence = ++_planSequence;
    const QString site = connectionKey();
    QCoro::Task<std::optional<ZunoPlan>> planTask = ZunoService::fetchPlanStatus();
    // Both fetches are started before either is awaited, so they run at the same time.
    QCoro::Task<std::optional<WebDAVQuota>> quotaTask = WebDAVService::instance().fetchQuota();
    // Both requests are under way; neither ever fails.
    std::optional<ZunoPlan> plan = co_await std::move(planTask);
    std::optional<WebDAVQuota> quota = co_await std::move(quotaTask);
    if (!alive(self))
        co_return;
    // Answers for a site no longer shown, or overtaken by a newer refresh, change nothing.
    if (sequence != _planSequence || site != connectionKey())
        co_return;
    _plan = std::move(plan);
    _quota = std::move(quota);
    // An empty plan answer clears _plan but keeps the previous _planCode.
    if (_plan)
        _planCode = _plan->plan;
    rebuild();
}

QCoro::Task<void> ZunoDashboardPageState::_switchDrive()
{
    QPointer<ZunoDashboardPage> self = _self;
    tk::Navigator *navigator = tk::Navigator::of(_page);
    if (!navigator)
        co_return;
    const QVariant result = co_await navigator->push(new ZunoDriveConnectPage);
    if (!alive(self))
        co_return;
    // Only an explicit true from the connect page counts as a new connection; backing out leaves
    // the dashboard as it was.
    if (result.typeId() != QMetaType::Bool || !result.toBool())
        co_return;
    ++_planSequence; // a refresh still under way was for the site before
    // The new site opens at its root folder.
    _currentPath = u"/"_s;
    rebuild();
    co_await _loadDriveItems();
    if (!alive(self))
        co_return;
    engine::detach(_refreshPlanAndQuota(), u"ZunoDashboardPage._refreshPlanAndQuota"_s);
}

QCoro::Task<void> ZunoDashboardPageState::_openSubscriptions()
{
    QPointer<ZunoDashboardPage> self = _self;
    tk::Navigator *navigator = tk::Navigator::of(_page);
    if (!navigator)
        co_return;
    co_await navigator->push(new ZunoSubscriptionPage(_planCode));
    if (!alive(self))
        co_return;
    // Installs this page's store error handler again, so store errors report here whatever handler
    // was set while the subscription page was shown.
    _wireIapCallbacks();
    engine::detach(_refreshPlanAndQuota(), u"ZunoDashboardPage._refreshPlanAndQuota"_s);
}

// After logout, the connect page takes this page's place. It replaces this page when this page is
// the top route; otherwise it is pushed on top and this page's route is removed.
QCoro::Task<void> ZunoDashboardPageState::_disconnect()
{
    QPointer<ZunoDashboardPage> self = _self;
    co_await WebDAVService::instance().logout();
    if (!alive(self))
        co_return;
    tk::Navigator *navigator = tk::Navigator::of(_page);
    if (!navigator)
        co_return;
    ZunoDashboardPage *page = _page;
    if (navigator->currentPage() && navigator->routeIndexOf(page) == navigator->routeCount() - 1) {
        navigator->pushReplacement(new ZunoDriveConnectPage);
    } else {
        navigator->push(new ZunoDriveConnectPage);
        navigator->popRouteOf(page);
    }
}

void ZunoDashboardPageState::_retranslate()
{
    // Nothing to translate before start has built the widgets.
    if (!_scaffold)
        return;
    _switchButton->setToolTip(_t("zunoSwitchSite"));
    _switchButton->setAccessibleName(_t("zunoSwitchSite"));
    _refreshButton->setAccessibleName(_t("zunoRefresh"));
    _navigation->setDestinationLabel(0, _t("zunoTabDrive"));
    _navigation->setDestinationLabel(1, _t("zunoTabConnect"));
    _navigation->setDestinationLabel(2, _t("zunoTabSettings"));
    // The add button opens a sheet with both actions, so its accessible name joins both labels.
    _addButton->setAccessibleName(_t("zunoUploadFile") + u" / "_s + _t("zunoNewFolder"));
    _model->setFolderLabel(_t("zunoFolderLabel"));
    // The tab's texts come anew with its body.
    _tabTextsStale = true;
    rebuild();
}

void ZunoDashboardPageState::_selectTab(int index)
{
    _currentTab = index;
    rebuild();
}

// Indexes match the navigation destinations added in start: 0 Drive, 1 Connect, 2 Settings. Any
// other index gets an empty widget.
QWidget *ZunoDashboardPageState::_buildCurrentTab()
{
    switch (_currentTab) {
    case 0:
        return _buildDriveTab();
    case 1: {
        auto *tab = new ZunoConnectTab;
        return tab;
    }
    case 2:
        return _buildSettingsTab();
    default:
        return new QWidget;
    }
}

void ZunoDashboardPageState::rebuild()
{
    if (!_scaffold)
        return;
    const WebDAVService &dav = WebDAVService::instance();
    // A non-empty label takes precedence over the user name. An empty result hides the connection
    // line.
    const QString line = dav.label() && !dav.label()->isEmpty() ? *dav.label() : dav.username().value_or(QString());
    _connectionLine->setText(line);
    _connectionLine->setVisible(!line.isEmpty());

    const bool dark = isDark();
    // The Connect tab follows a new theme or language by itself: made anew, it would lose a move or
    // rotation under way with its result, and a token shown.
    const bool restyle = (_shownDark != dark || _tabTextsStale) && _currentTab != 1;
    // Example: going from Drive to Settings rebuilds the body, and so does a theme change on
    // Drive. A theme change while Connect (tab 1) is shown does not.
    if (_shownTab != _currentTab || !_tabBody || restyle) {
        // A tab's body is made afresh each time it is selected (and when the theme or the language
        // changes).
        if (_tabBody) {
            // Focus inside the old body would otherwise move on as if by Tab and show a focus ring.
            if (_tabBody->isAncestorOf(QApplication::focusWidget()))
                _scaffold->setFocus(Qt::OtherFocusReason);
            // Deleted later; meanwhile what the old tab still has running must not report.
            _tabBody->setProperty(ZunoConnectTab::discardedProperty, true);
            _tabBody->hide();
            _tabBody->deleteLater();
        }
        // Cleared so that code reaching for these pointers does not touch widgets of a body being
        // deleted. _buildDriveTab sets them again when tab 0 is built.
        _strip = nullptr;
        _list = nullptr;
        _shownTab = _currentTab;
        _shownDark = dark;
        _tabTextsStale = false;
        _tabBody = _buildCurrentTab();
        _tabBody->setParent(_bodyLayout->parentWidget());
        _bodyLayout->addWidget(_tabBody, 1);
        _tabBody->show();
    }
    if (_currentTab == 0)
        _refreshDriveTab();
    else if (_currentTab == 2)
        _refreshSettingsTab();

    // Set only when different, so a selection made from the bar itself is not written back.
    if (_navigation->currentIndex() != _currentTab)
        _navigation->setCurrentIndex(_currentTab);
    // The add button shows only on Drive and is raised so it stays above a freshly added body.
    _addButton->setVisible(_currentTab == 0);
    if (_currentTab == 0)
        _addButton->raise();
}
