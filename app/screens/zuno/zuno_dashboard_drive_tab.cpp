// The Drive tab: the storage strip, the breadcrumb with the entry count, and the folder's entries
// (a spinner while a listing runs, the empty view for an empty folder).
#include "screens/zuno/zuno_dashboard_page_state.h"

#include "common/app_launchers.h"
#include "common/app_snack.h"
#include "screens/zuno/zuno_dashboard_widgets.h"
#include "services/webdav_service.h"
#include "theme/vantry_theme.h"

#include <engine/binding.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/list_row_delegate.h>
#include <toolkit/list_view.h>
#include <toolkit/navigator.h>
#include <toolkit/progress.h>
#include <toolkit/theme.h>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Indexes into the stacked body. They match the order in which _buildDriveTab adds the pages, and
// _refreshDriveTab selects a page by these values.
enum BodyPage { spinnerPage = 0, emptyPage = 1, listPage = 2 };

// Room below the last row for the add button (56 high, 16 from the bottom).
constexpr int addButtonRoom = 88;

} // namespace

// Builds a fresh Drive tab whenever rebuild makes a new body for tab 0. It only creates the
// widgets and stores pointers to them in the state (_strip, _breadcrumbScroll, _itemCount, _list,
// _driveBody). Filling them with data is left to _refreshDriveTab, which runs right after.
QWidget *ZunoDashboardPageState::_buildDriveTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(u"zunoDriveTab"_s);
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *strip = new DashboardStorageStrip;
    // Strip taps start named, detached coroutines, so the work carries on after this handler
    // returns.
    QObject::connect(strip, &DashboardStorageStrip::visitRequested, this,
                     [this] { engine::detach(_visitSite(), u"ZunoDashboardPage._visitSite"_s); });
    QObject::connect(strip, &DashboardStorageStrip::planRequested, this,
                     [this] { engine::detach(_openSubscriptions(), u"ZunoDashboardPage._openSubscriptions"_s); });
    // rebuild nulls _strip and _list before building a body, so these pointers only ever refer to
    // the current tab's widgets.
    _strip = strip;
    auto *stripBox = new QWidget;
    auto *stripLayout = new QVBoxLayout(stripBox);
    stripLayout->setContentsMargins(16, 8, 16, 4);
    stripLayout->addWidget(strip);
    column->addWidget(stripBox);

    auto *crumbRow = new QWidget;
    crumbRow->setObjectName(u"zunoBreadcrumbRow"_s);
    auto *crumbLayout = new QHBoxLayout(crumbRow);
    crumbLayout->setContentsMargins(16, 4, 20, 4);
    crumbLayout->setSpacing(12);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"zunoBreadcrumb"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Fixed height keeps the row from resizing as crumbs of different sizes replace each other.
    scroll->setFixedHeight(36);
    scroll->setStyleSheet(u"QScrollArea { background: transparent; border: none; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    _breadcrumbScroll = scroll;
    // Clearing the remembered path stops _buildBreadcrumb from treating this new, empty scroll
    // area as already showing the current folder.
    _breadcrumbPath.clear();
    crumbLayout->addWidget(scroll, 1);
    auto *count = new tk::Label(QString(), tk::TextRole::labelMedium);
    count->setObjectName(u"zunoItemCount"_s);
    count->setColor(QColor::fromRgba(0xFF9E9E9E));
    count->setWeight(QFont::DemiBold);
    _itemCount = count;
    crumbLayout->addWidget(count, 0, Qt::AlignVCenter);
    column->addWidget(crumbRow);

    auto *body = new QStackedWidget;
    body->setObjectName(u"zunoDriveBody"_s);
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    auto *spinner = new tk::CircularProgress;
    spinner->setObjectName(u"zunoDriveSpinner"_s);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    body->addWidget(spinnerBox);
    // Pages are added in BodyPage order: spinner 0, empty view 1, list 2.
    body->addWidget(_buildEmptyDrive());

    auto *list = new tk::ListView;
    list->setObjectName(u"zunoDriveList"_s);
    list->setAccessibleName(_t("zunoTabDrive"));
    tk::ListRowDelegate::Roles roles;
    roles.title = DriveItemsModel::NameRole;
    roles.subtitle = DriveItemsModel::SubtitleRole;
    roles.leadingIcon = DriveItemsModel::IconNameRole;
    roles.leadingColor = DriveItemsModel::IconColorRole;
    roles.titleIcon = DriveItemsModel::BadgeIconRole;
    roles.trailingIcon = DriveItemsModel::TrailingIconRole;
    roles.trailingIsButton = DriveItemsModel::HasMenuRole;
    list->rowDelegate()->setRoles(roles);
    list->setModel(_model);
    // The keyboard stays on the row it left when the folder is listed again (after a save, say).
    list->setRowKeyRole(DriveItemsModel::PathRole);
    // Padding below the last row keeps it clear of the floating add button.
    list->setBottomPadding(addButtonRoom);
    QPointer<ZunoDashboardPage> self = _self;
    // Pull-to-refresh. The lambda is stored in the list, so self is checked when it is called.
    // Once the page is gone it returns an already finished task instead of starting a listing.
    list->setRefreshHandler([this, self]() -> QCoro::Task<> {
        if (!alive(self))
            return []() -> QCoro::Task<> { co_return; }();
        return _loadDriveItems();
    });
    // itemAt gives null for a row the model no longer has, and the tap is then ignored.
    QObject::connect(list, &tk::ListView::rowTriggered, this, [this](const QModelIndex &index) {
        if (const WebDAVItem *item = _model->itemAt(index.row()))
            _openItem(*item);
    });
    QObject::connect(list, &tk::ListView::trailingTriggered, this, [this](const QModelIndex &index, const QRect &anchor) {
        if (const WebDAVItem *item = _model->itemAt(index.row()))
            engine::detach(_rowMenu(*item, anchor), u"ZunoDashboardPage._rowMenu"_s);
    });
    _list = list;
    // The dashboard opens with the keyboard on its list, once the first listing shows it.
    tk::Navigator::setFirstFocus(_page, list);
    // Marks the model as not matching the listing, so the next _refreshDriveTab loads the items
    // into this new list and scrolls it to the top.
    _modelGeneration = -1; // a new list shows the entries from the top
    body->addWidget(list);
    _driveBody = body;
    column->addWidget(body, 1);
    return tab;
}

QWidget *ZunoDashboardPageState::_buildEmptyDrive()
{
    auto *view = new QWidget;
    view->setObjectName(u"zunoEmptyDrive"_s);
    auto *column = new QVBoxLayout(view);
    // The bottom margin uses the same room as the list, so the centred message does not sit under
    // the add button.
    column->setContentsMargins(32, 24, 32, addButtonRoom);
    column->setSpacing(0);
    column->addStretch(1);
    auto *icon = new tk::IconView(u"folder_open"_s, 44);
    icon->setObjectName(u"zunoEmptyDriveIcon"_s);
    icon->setColor(tk::ColorRole::primary);
    // The icon gets a 96 px background of the theme's primary colour at 10% opacity.
    icon->setBackground(tk::withOpacity(tk::Theme::of(_page).colorScheme.primary, 0.10), 96);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *title = new tk::Label(_t("zunoNoFiles"), tk::TextRole::titleMedium);
    title->setObjectName(u"zunoEmptyDriveTitle"_s);
    title->setWeight(QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(6);
    auto *hint = new tk::Label(_t("zunoEmptyFolderHint"), tk::TextRole::bodyMedium);
    hint->setObjectName(u"zunoEmptyDriveHint"_s);
    hint->setColor(tk::ColorRole::onSurfaceVariant);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    return view;
}

// Pushes the current state into the widgets built by _buildDriveTab. It returns quietly when they
// are missing, because rebuild clears _strip and _list each time it makes a body.
void ZunoDashboardPageState::_refreshDriveTab()
{
    if (!_strip || !_driveBody || !_list)
        return;
    const bool dark = isDark();
    const std::optional<QString> &user = WebDAVService::instance().username();
    // A fixed site name is used when no user name is known.
    _buildDriveHeaderStrip(dark, _itemsFacts.hasIndex, user ? *user : u"website.vantry"_s);
    _buildBreadcrumb(dark);

    // The count is that of the last successful listing, also while a new one runs.
    _itemCount->setText(_items.size() == 1 ? _t("zunoItemsCountOne")
                                           : _t("zunoItemsCount").replace(u"%1"_s, QString::number(_items.size())));

    tk::ListRowDelegate *painter = _list->rowDelegate();
    painter->setLeadingTintOpacity(dark ? 0.18 : 0.12);
    painter->setTrailingColor(dark ? QColor::fromRgba(0xB3FFFFFF) : QColor::fromRgba(0x8A000000));
    painter->setSubtitleColor(QColor::fromRgba(0xFF9E9E9E));
    painter->setDividerColor(dark ? QColor::fromRgba(0x14FFFFFF) : QColor::fromRgba(0x14000000));
    // Only a new listing replaces the rows. Rebuilds for theme or text changes keep the rows and
    // the scroll position. Example: after a listing _itemsGeneration is 5 and _modelGeneration is
    // 4, so the rows load and _modelGeneration becomes 5; the next rebuild skips this block.
    if (_modelGeneration != _itemsGeneration) {
        _model->setFolderLabel(_t("zunoFolderLabel"));
        _model->setItems(_items, _itemsFacts.order);
        _modelGeneration = _itemsGeneration;
        _list->scrollToTop();
    }
    // Loading comes first: the spinner shows even while _items still holds the previous folder.
    // Otherwise an empty folder gets the empty page.
    const int page = _loading ? spinnerPage : _items.isEmpty() ? emptyPage : listPage;
    // While a listing replaces the list by the spinner, the spinner holds the keyboard the list had
    // (a screen reader hears "busy") and hands it back to the list, on the same row. The page that
    // takes it is shown first: a focused widget that is hidden would hand the keyboard on as Tab does.
    QWidget *spinner = _driveBody->widget(spinnerPage)->findChild<QWidget *>(u"zunoDriveSpinner"_s);
    QWidget *holder = nullptr;
    // The keyboard is handed over only between the list and the spinner. The empty page never
    // takes it from either.
    if (page == spinnerPage && _list->hasFocus())
        holder = spinner;
    else if (page == listPage && spinner && spinner->hasFocus())
        holder = _list;
    if (holder) {
        _driveBody->widget(page)->show();
        holder->setFocus(Qt::OtherFocusReason);
    }
    _driveBody->setCurrentIndex(page);
    // Repaints the rows so the painter colours set above apply at once.
    _list->viewport()->update();
}

// The figures combine plan, quota, plan code and the byte total of the last listing. _plan and
// _quota may still be unset when this runs.
void ZunoDashboardPageState::_buildDriveHeaderStrip(bool isDark, bool hasIndex, const QString &siteName)
{
    if (!_strip)
        return;
    DashboardStorageStrip::Content content;
    content.siteName = siteName;
    content.hasIndex = hasIndex;
    content.figures =
        DriveFormats::storageFigures(_plan, _quota, _planCode, DriveFormats::planSizes(), _itemsFacts.listedBytes);
    content.planCode = _planCode;
    content.planLabel = _t("zunoStoragePlan");
    content.visitLabel = _t("zunoVisitSite");
    content.isDark = isDark;
    content.primary = tk::Theme::of(_page).colorScheme.primary;
    _strip->setContent(content);
}

// Opens the user's site, taking the user name as the host after https. Without a user name nothing
// happens and no message is shown.
QCoro::Task<void> ZunoDashboardPageState::_visitSite()
{
    QPointer<ZunoDashboardPage> self = _self;
    const std::optional<QString> user = WebDAVService::instance().username();
    if (!user || user->isEmpty())
        co_return;
    const QString address = u"https://"_s + *user;
    // Strict parsing plus the host check keep a user name that does not form a valid address from
    // being launched. That case falls through to the error snack.
    const QUrl url(address, QUrl::StrictMode);
    bool opened = false;
    if (url.isValid() && !url.host().isEmpty()) {
        try {
            opened = co_await AppLaunchers::launchUrl(url);
        } catch (const std::exception &) {
            // A launcher that fails counts as one that could not open the address.
            opened = false;
        }
    }
    // A successful launch ends quietly. If the page is gone nothing is shown; otherwise a red
    // snack names the address.
    if (!alive(self) || opened)
        co_return;
    QString text = _t("zunoCouldNotOpen");
    text.replace(u"{url}"_s, address);
    AppSnackOptions red;
    red.background = VantryTheme::errorRed();
    showAppSnack(_page, text, red);
}

// The crumb row is rebuilt only when the folder or the theme changed since the last build. A new
// listing of the same folder keeps the row and its scroll position.
void ZunoDashboardPageState::_buildBreadcrumb(bool isDark)
{
    if (!_breadcrumbScroll)
        return;
    if (_breadcrumb && _breadcrumbPath == _currentPath && _breadcrumbDark == isDark)
        return;
    _breadcrumbPath = _currentPath;
    _breadcrumbDark = isDark;
    const QStringList segments = DriveFormats::pathSegments(_currentPath);

    auto *row = new QWidget;
    row->setObjectName(u"zunoBreadcrumbCrumbs"_s);
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The home crumb gets jump index -1 and is the current crumb only at the root, where there are
    // no segments.
    layout->addWidget(_crumb(_t("zunoHomeBreadcrumb"), isDark, segments.isEmpty(), -1));
    for (int i = 0; i < segments.size(); ++i) {
        auto *chevron = new tk::IconView(u"chevron_right"_s, 16);
        chevron->setColor(QColor::fromRgba(0xFF9E9E9E));
        layout->addWidget(chevron, 0, Qt::AlignVCenter);
        // Each segment's crumb carries its index. The last one is the current folder and gets no
        // tap handler.
        layout->addWidget(_crumb(segments[i], isDark, i == segments.size() - 1, i));
    }
    layout->addStretch(1);
    // The old row may be running the tap that led here.
    if (QWidget *old = _breadcrumbScroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The scroll area takes the new row and sizes it to its viewport, because widgetResizable is
    // on.
    _breadcrumbScroll->setWidget(row);
    _breadcrumb = row;
    // The current folder is at the end: keep it in view.
    QPointer<QScrollArea> scroll = _breadcrumbScroll;
    // Deferred one event-loop turn so the new row's layout has set the scroll range before it
    // jumps to the end. The guard covers the scroll area being deleted in between.
    QTimer::singleShot(0, scroll, [scroll] {
        if (scroll)
            scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    });
}

QWidget *ZunoDashboardPageState::_crumb(const QString &label, bool isDark, bool isCurrent, int jumpIndex)
{
    auto *crumb = new DashboardTapLabel(label, tk::TextRole::labelLarge);
    crumb->setObjectName(isCurrent ? u"zunoCrumbCurrent"_s : u"zunoCrumb"_s);
    // The jump index is also kept as a property, readable on the widget.
    crumb->setProperty("crumbIndex", jumpIndex);
    if (isCurrent) {
        crumb->setWeight(QFont::Bold);
        crumb->setColor(isDark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000));
    } else {
        crumb->setWeight(QFont::Medium);
        crumb->setColor(tk::ColorRole::primary);
        crumb->setTappable(true);
        QObject::connect(crumb, &DashboardTapLabel::tapped, this, [this, jumpIndex] { _jumpToCrumb(jumpIndex); });
    }
    crumb->setContentsMargins(2, 4, 2, 4);
    return crumb;
}

// Tapping a crumb that resolves to the folder already shown does nothing. Otherwise the path
// changes, rebuild redraws the breadcrumb at once, and a listing of the new folder starts.
void ZunoDashboardPageState::_jumpToCrumb(int index)
{
    const QString target = DriveFormats::crumbTarget(DriveFormats::pathSegments(_currentPath), index);
    if (target == _currentPath)
        return;
    _currentPath = target;
    rebuild();
    engine::detach(_loadDriveItems(), u"ZunoDashboardPage._loadDriveItems"_s);
}
