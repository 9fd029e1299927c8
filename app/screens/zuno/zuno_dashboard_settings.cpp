// The Settings tab: the connection, the storage plan, and the way out of this site's drive.
#include "screens/zuno/zuno_dashboard_page_state.h"

#include "services/webdav_service.h"
#include "theme/vantry_theme.h"

#include <engine/binding.h>
#include <toolkit/button.h>
#include <toolkit/card.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/list_tile.h>
#include <toolkit/scroll_page.h>

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Makes a card for the Settings tab with a corner radius of 16. Its colour is chosen once from
// isDark: one fixed colour for the dark theme and white otherwise. A theme change after the tab is
// built does not recolour it.
tk::Card *settingsCard(bool isDark)
{
    auto *card = new tk::Card;
    card->setRadius(16);
    card->setColor(isDark ? QColor::fromRgba(0xFF242424) : QColor(Qt::white));
    return card;
}

// Makes an empty, centred, word-wrapped label that shows its text as plain text. Server or user
// names that contain markup characters therefore appear literally. The object name is taken from
// name.
tk::Label *plainLine(const QString &name, tk::TextRole role)
{
    auto *label = new tk::Label(QString(), role);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the tab's widgets. It keeps _serverLine, _userLine and _planTile so that
// _refreshSettingsTab can fill them later. The server and user lines start empty here and show
// nothing until that refresh runs.
QWidget *ZunoDashboardPageState::_buildSettingsTab()
{
    const bool dark = isDark();
    auto *page = new tk::ScrollPage;
    page->setObjectName(u"zunoSettingsTab"_s);
    page->setMaxContentWidth(560);
    page->setPadding(20, 24, 20, 32);
    page->setCenterVertically(true);
    QVBoxLayout *column = page->contentLayout();
    column->setSpacing(16);

    tk::Card *connection = settingsCard(dark);
    connection->setObjectName(u"zunoConnectionCard"_s);
    auto *connectionLayout = new QVBoxLayout(connection);
    connectionLayout->setContentsMargins(24, 24, 24, 24);
    connectionLayout->setSpacing(6);
    auto *icon = new tk::IconView(u"cloud_done"_s, 56);
    icon->setColor(tk::ColorRole::primary);
    connectionLayout->addWidget(icon, 0, Qt::AlignHCenter);
    connectionLayout->addSpacing(8);
    tk::Label *status = plainLine(u"zunoDriveStatus"_s, tk::TextRole::titleMedium);
    status->setWeight(QFont::Bold);
    // The status text is fixed here. It is not read from WebDAVService.
    status->setText(u"Drive Status: Connected"_s);
    connectionLayout->addWidget(status);
    _serverLine = plainLine(u"zunoDriveServer"_s, tk::TextRole::bodyMedium);
    _serverLine->setColor(tk::ColorRole::onSurfaceVariant);
    connectionLayout->addWidget(_serverLine);
    _userLine = plainLine(u"zunoDriveUser"_s, tk::TextRole::bodyMedium);
    _userLine->setColor(tk::ColorRole::onSurfaceVariant);
    connectionLayout->addWidget(_userLine);
    column->addWidget(connection);

    tk::Card *planCard = settingsCard(dark);
    planCard->setObjectName(u"zunoPlanCard"_s);
    auto *planLayout = new QVBoxLayout(planCard);
    planLayout->setContentsMargins(0, 4, 0, 4);
    // The single-space subtitle keeps the tile's subtitle non-empty until _refreshSettingsTab
    // writes the plan code and size into it.
    auto *tile = new tk::ListTile(_t("zunoStoragePlan"), u" "_s);
    tile->setObjectName(u"zunoPlanTile"_s);
    tile->setLeadingIcon(u"workspace_premium"_s, tk::ColorRole::primary);
    auto *chevron = new tk::IconView(u"chevron_right"_s, 24);
    tile->setTrailing(chevron);
    QObject::connect(tile, &QAbstractButton::clicked, this,
                     [this] { engine::detach(_openSubscriptions(), u"ZunoDashboardPage._openSubscriptions"_s); });
    _planTile = tile;
    planLayout->addWidget(tile);
    column->addWidget(planCard);

    column->addSpacing(8);
    auto *disconnect = new tk::Button(_t("zunoDisconnectDrive"), tk::ButtonVariant::filled);
    disconnect->setObjectName(u"zunoDisconnectDrive"_s);
    disconnect->setIconName(u"logout"_s);
    disconnect->setFullWidth(true);
    disconnect->setButtonHeight(52);
    disconnect->setCornerRadius(14);
    disconnect->setBackground(VantryTheme::errorRed());
    disconnect->setForeground(QColor(Qt::white));
    QObject::connect(disconnect, &QPushButton::clicked, this,
                     [this] { engine::detach(_disconnect(), u"ZunoDashboardPage._disconnect"_s); });
    column->addWidget(disconnect);
    return page;
}

void ZunoDashboardPageState::_refreshSettingsTab()
{
    // Does nothing until _buildSettingsTab has stored all three widgets.
    if (!_serverLine || !_userLine || !_planTile)
        return;
    const WebDAVService &dav = WebDAVService::instance();
    // A missing host or username leaves only the prefix, for example "Server: " with nothing after
    // it.
    _serverLine->setText(u"Server: "_s + dav.host().value_or(QString()));
    _userLine->setText(u"Domain Username: "_s + dav.username().value_or(QString()));
    // The byte count comes from _plan, _planCode and the planSizes table. For a code of "pro", the
    // subtitle becomes "PRO · " followed by formatBytes' text for that size.
    const qint64 bytes = DriveFormats::planBytes(_plan, _planCode, DriveFormats::planSizes());
    _planTile->setSubtitle(_planCode.toUpper() + u" · "_s + DriveFormats::formatBytes(bytes));
}
