/*
 * Builds the dashboard's Connect tab and its site-address card, and runs the site's move to
 * another free subdomain. ZunoConnectTab creates a ZunoConnectTabState as its child and calls
 * build() on it once. build() makes every widget and then calls rebuild(), which fills them from
 * the state's flags and from the connection that WebDAVService reports at that moment. The
 * coroutines (_visitSite, _changeSubdomain) keep a QPointer to the tab. After each wait they stop
 * before touching members if the tab is gone. Otherwise they set _moving, rebuild, and report the
 * outcome in a snack.
 */
#include "screens/zuno/zuno_connect_tab.h"

#include "common/app_launchers.h"
#include "common/app_snack.h"
#include "localization/localization.h"
#include "screens/zuno/zuno_connect_tab_state.h"
#include "screens/zuno/zuno_connect_tab_widgets.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/cloud_drive_service.h"
#include "services/desktop_mount_service.h"
#include "services/webdav_service.h"
#include "services/website_service.h"
#include "theme/vantry_theme.h"
#include "utils/extensions.h"

#include <engine/binding.h>
#include <toolkit/button.h>
#include <toolkit/card.h>
#include <toolkit/chip.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/progress.h>
#include <toolkit/scroll_page.h>
#include <toolkit/theme.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace ZunoConnectUi;

namespace {

// The banner's two gradient ends. The first one also gives the banner's glow, at alpha 90.
constexpr QRgb bannerFrom = 0xFF3EABDF;
constexpr QRgb bannerTo = 0xFF1A1A2E;

// The connection as WebDAVService holds it now; static so that a coroutine can read it after a
// wait without touching a state that may be gone.
QString connectionUsername() { return WebDAVService::instance().username().value_or(QString()); }

// The connection's label when it is set and non-empty. Otherwise it falls back to the username,
// and to "" when neither is held.
QString connectionLabel()
{
    const WebDAVService &dav = WebDAVService::instance();
    if (dav.label() && !dav.label()->isEmpty())
        return *dav.label();
    return dav.username().value_or(QString());
}

// The suffix of the free-subdomain list that the address ends with, or "" for another address.
QString freeSuffixOf(const QString &address)
{
    // A suffix matches only after a dot. With the suffix "abc.io", "shop.abc.io" matches, but
    // "abc.io" and "myabc.io" do not. The first matching suffix in list order wins.
    for (const QString &suffix : AppConfig::freeSubdomainSuffixes()) {
        if (address.endsWith(u'.' + suffix))
            return suffix;
    }
    return {};
}

// The text is taken by value, so the caller's localized string stays as it was. Every occurrence
// of the placeholder is replaced.
QString replaced(QString text, const QString &placeholder, const QString &value)
{
    return text.replace(placeholder, value);
}

// The move itself: the new address, the old token forgotten, the connection made anew.
QCoro::Task<void> moveSite(QString ext, QString pageId, QString label)
{
    // The steps run in order. The address changes first, then the old token for the page is
    // forgotten, then the page connects again under the old label. An exception at any step skips
    // the steps after it and leaves the task.
    co_await WebsiteService::updateFreeSubdomain(ext, pageId);
    co_await CloudDriveService::forgetToken(pageId);
    co_await CloudDriveService::connect(label, pageId);
}

} // namespace

// The state is parented to the tab, so it is deleted together with the tab.
ZunoConnectTabState::ZunoConnectTabState(ZunoConnectTab *tab) : QObject(tab), _tab(tab) {}

QString ZunoConnectTabState::_username() const { return connectionUsername(); }
QString ZunoConnectTabState::_label() const { return connectionLabel(); }

// Falls back to the configured default WebDAV URL when no host is held or the host is empty.
QString ZunoConnectTabState::_host() const
{
    const std::optional<QString> &host = WebDAVService::instance().host();
    return host && !host->isEmpty() ? *host : AppConfig::defaultWebdavUrl();
}

QString ZunoConnectTabState::_token() const { return WebDAVService::instance().token().value_or(QString()); }
QString ZunoConnectTabState::_remotePath() const { return WebDAVService::instance().remotePath().value_or(QString()); }
QUrl ZunoConnectTabState::_siteUri() const { return QUrl(u"https://"_s + _username()); }

// Texts are looked up in the localization found from the tab, so they follow its current language.
QString ZunoConnectTabState::_t(const QString &key) const { return S::of(_tab).get(key); }

bool ZunoConnectTabState::dark() const { return tk::Theme::of(_tab).isDark(); }

void ZunoConnectTabState::showSnack(const QString &text, const QColor &background)
{
    AppSnackOptions options;
    options.background = background;
    showAppSnack(_tab, text, options);
}

// Each card builder stores the widget pointers that rebuild() writes to. rebuild() therefore only
// works after all five sections below exist, so the first call comes last.
void ZunoConnectTabState::build()
{
    auto *layout = new QVBoxLayout(_tab);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new tk::ScrollPage(_tab);
    _scroll->setObjectName(u"zunoConnectScroll"_s);
    _scroll->setPadding(16, 16, 16, 24);
    layout->addWidget(_scroll);

    QVBoxLayout *column = _scroll->contentLayout();
    column->setSpacing(16);
    column->addWidget(_header());
    column->addWidget(_siteAddressCard());
    column->addWidget(_credentialsCard());
    column->addWidget(_promptCard());
    column->addWidget(_rulesCard());
    column->addStretch(1);

    // Also every time the tab comes on screen: the connection may have changed meanwhile.
    rebuildOnChange(_tab, this, [this] { rebuild(); }, true);
    // The widgets are made with their keys only. This first pass puts in the localized texts, the
    // colours and the connection values.
    rebuild();
}

void ZunoConnectTabState::rebuild()
{
    const bool isDark = dark();
    // Every card gets its surface colour on each pass. Its shadow is reset only on the first pass,
    // when the dynamic property "zunoDark" is still invalid, or when the dark mode has flipped
    // since that card's last pass.
    for (tk::Card *card : std::as_const(_cards)) {
        const bool wasDark = card->property("zunoDark").toBool();
        card->setColor(QColor::fromRgba(isDark ? 0xFF1E1E1E : 0xFFFFFFFF));
        if (!card->property("zunoDark").isValid() || wasDark != isDark) {
            card->setProperty("zunoDark", isDark);
            card->setShadow(14, 2, QColor(0, 0, 0, isDark ? 70 : 18));
        }
    }
    _bannerTitle->setText(_t(u"zunoConnectTitle"_s));
    // The subtitle's {site} placeholder is replaced with the connection label, or with the
    // username when there is no label.
    _bannerSubtitle->setText(replaced(_t(u"zunoConnectSubtitle"_s), u"{site}"_s, _label()));
    rebuildSiteAddress();
    rebuildCredentials();
    rebuildPrompt();
    rebuildRules();
}

// Cards are added to _cards so that rebuild() themes them. The heading's title label comes back
// through the out-parameter, and the caller adds its own content to the returned column.
ZunoConnectTabState::CardParts ZunoConnectTabState::_card(const QString &objectName, const QString &heading,
                                                          const QString &iconName, tk::Label **title, int gap)
{
    auto *card = new tk::Card;
    card->setObjectName(objectName);
    card->setRadius(16);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *content = new QWidget;
    layout->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(cardHeading(heading, iconName, title));
    column->addSpacing(gap);
    _cards.append(card);
    return {card, column};
}

QWidget *ZunoConnectTabState::_header()
{
    // The banner is not made through _card, so it is not in _cards. rebuild() therefore never
    // recolours it, and it keeps its gradient in both modes.
    auto *banner = new tk::Card;
    banner->setObjectName(u"zunoConnectBanner"_s);
    banner->setRadius(20);
    banner->setGradient(QColor::fromRgba(bannerFrom), QColor::fromRgba(bannerTo));
    QColor glow = QColor::fromRgba(bannerFrom);
    glow.setAlpha(90);
    banner->setShadow(18, 6, glow);

    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    auto *robot = new tk::IconView(u"smart_toy"_s, 28);
    robot->setObjectName(u"zunoConnectRobot"_s);
    robot->setColor(QColor(Qt::white));
    robot->setBackground(QColor(255, 255, 255, 51), 52);
    row->addWidget(robot, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    _bannerTitle = text(u"zunoConnectTitle"_s, 19, QFont::Bold);
    _bannerTitle->setColor(QColor(Qt::white));
    _bannerSubtitle = text(u"zunoConnectSubtitle"_s, 14, QFont::Normal);
    _bannerSubtitle->setColor(QColor(255, 255, 255, 225));
    texts->addWidget(_bannerTitle);
    texts->addWidget(_bannerSubtitle);
    row->addLayout(texts, 1);
    return banner;
}

QWidget *ZunoConnectTabState::_siteAddressCard()
{
    const auto [card, column] = _card(u"zunoSiteAddressCard"_s, u"zunoSiteAddressHeading"_s, u"public"_s, &_siteTitle, 12);

    _siteAddress = text(u"zunoSiteAddressValue"_s, 16, QFont::Medium);
    _siteAddress->setFamily(VantryTheme::monoFamily());
    _siteAddress->setWordWrap(true);
    _siteAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(_siteAddress);
    column->addSpacing(14);

    // The button starts with no text. rebuildSiteAddress() sets its localized text and its
    // background.
    _visitButton = new tk::Button({}, tk::ButtonVariant::filled);
    _visitButton->setObjectName(u"zunoVisitSite"_s);
    _visitButton->setIconName(u"open_in_new"_s);
    _visitButton->setFullWidth(true);
    _visitButton->setButtonHeight(44);
    _visitButton->setCornerRadius(12);
    _visitButton->setForeground(QColor(Qt::white));
    QObject::connect(_visitButton, &QPushButton::clicked, this,
                     [this] { engine::detach(_visitSite(), u"ZunoConnectTab._visitSite"_s); });
    column->addWidget(_visitButton);

    // Free subdomains: the caption, the chips and the move's progress; else the custom-domain note.
    _freeSection = new QWidget;
    _freeSection->setObjectName(u"zunoFreeSubdomainSection"_s);
    auto *free = new QVBoxLayout(_freeSection);
    free->setContentsMargins(0, 18, 0, 0);
    free->setSpacing(8);
    _freeCaption = text(u"zunoFreeSubdomain"_s, 11, QFont::Bold);
    free->addWidget(_freeCaption);
    _chipBox = new QWidget;
    _chipBox->setObjectName(u"zunoSubdomainChips"_s);
    auto *wrap = new ZunoWrapLayout(_chipBox, 8, 8);
    // One choice chip is made for each configured free suffix, at build time. Its text is the
    // suffix itself, which rebuildSiteAddress() compares to decide which chip is checked.
    for (const QString &suffix : AppConfig::freeSubdomainSuffixes()) {
        auto *chip = new tk::Chip(suffix, tk::ChipVariant::choice);
        chip->setObjectName(u"zunoSubdomainChip:"_s + suffix);
        chip->setAccessibleName(suffix);
        chip->setSelectedColors(tk::ColorRole::primary, QColor(Qt::white));
        QObject::connect(chip, &QPushButton::clicked, this, [this, suffix] {
            // The chips show the address, not the click: a move that is cancelled leaves them as they were.
            const bool current = freeSuffixOf(_username()) == suffix;
            // A click on the suffix the address already has, or any click while a move runs, only
            // refreshes the chips and starts nothing.
            rebuildSiteAddress();
            if (!current && !_moving)
                engine::detach(_changeSubdomain(suffix), u"ZunoConnectTab._changeSubdomain"_s);
        });
        wrap->addWidget(chip);
        _chips.append(chip);
    }
    free->addWidget(_chipBox);
    _moveProgress = new tk::LinearProgress;
    _moveProgress->setObjectName(u"zunoMoveProgress"_s);
    _moveProgress->setBarHeight(3);
    free->addWidget(_moveProgress);
    column->addWidget(_freeSection);

    _customNote = text(u"zunoCustomDomainNote"_s, 12, QFont::Normal);
    _customNote->setContentsMargins(0, 14, 0, 0);
    column->addWidget(_customNote);

    return card;
}

void ZunoConnectTabState::rebuildSiteAddress()
{
    const bool isDark = dark();
    const QString address = _username();
    const QString suffix = freeSuffixOf(address);
    const bool free = !suffix.isEmpty();

    _siteTitle->setText(_t(u"zunoSiteAddress"_s));
    // An empty username is shown as a dash, and the visit button is disabled for it.
    _siteAddress->setText(address.isEmpty() ? u"—"_s : address);
    _visitButton->setText(_t(u"zunoVisitSite"_s));
    _visitButton->setBackground(ThemeExt::primary(_tab));
    _visitButton->setEnabled(!address.isEmpty());

    _freeCaption->setText(_t(u"zunoFreeSubdomain"_s));
    _freeCaption->setColor(grey(isDark));
    // The free section shows only for an address ending in a free suffix. The custom-domain note
    // shows only for a non-empty address that has no such suffix. With no address, neither shows.
    _freeSection->setVisible(free);
    for (tk::Chip *chip : std::as_const(_chips)) {
        chip->setChecked(chip->text() == suffix);
        // While a move runs, all the chips are disabled, so no second move can start from them.
        chip->setEnabled(!_moving);
    }
    _moveProgress->setVisible(free && _moving);

    _customNote->setText(_t(u"zunoCustomDomainNote"_s));
    _customNote->setColor(grey(isDark));
    _customNote->setVisible(!free && !address.isEmpty());
}

QCoro::Task<void> ZunoConnectTabState::_visitSite()
{
    if (_username().isEmpty())
        co_return;
    // The tab may be deleted while the launcher is awaited. The QPointer tells that afterwards,
    // which is why the error text is read through _tab before the wait.
    QPointer<ZunoConnectTab> tab(_tab);
    const QUrl uri = _siteUri();
    const QString couldNotOpen = _t(u"zunoCouldNotOpen"_s);
    bool opened = false;
    try {
        opened = co_await AppLaunchers::launchUrl(uri);
    } catch (const std::exception &) {
        // No launcher at all is one more way of not opening it.
        opened = false;
    }
    // The snack appears only when the launch failed and the tab still passes isShown after the
    // wait. The {url} placeholder gets the full address.
    if (opened || !isShown(tab))
        co_return;
    showSnack(replaced(couldNotOpen, u"{url}"_s, uri.toString()), VantryTheme::errorRed());
}

// A remount failure comes first, set below the mount-failed text on its own line. Otherwise the
// result is the outcome's notice, and an empty notice means there is nothing to tell.
std::optional<QString> ZunoConnectTabState::remountProblem(const RemountOutcome &remount) const
{
    if (remount.failure)
        return _t(u"zunoMountFailed"_s) + u'\n' + *remount.failure;
    return remount.notice;
}

QCoro::Task<void> ZunoConnectTabState::_changeSubdomain(QString ext)
{
    // With no page id there is nothing to move, and no dialog is shown.
    const std::optional<QString> pageId = WebDAVService::instance().pageId();
    if (!pageId)
        co_return;
    QPointer<ZunoConnectTab> tab(_tab);
    const QString current = _username();
    // The first label of the current address is kept and the new suffix is added. For example,
    // "bakery.abc.io" with ext "def.io" gives "bakery.def.io".
    const QString name = current.section(u'.', 0, 0) + u'.' + ext;

    const bool yes = co_await confirm(_tab, u"zunoMoveDialog"_s,
                                      replaced(_t(u"zunoMoveSiteTitle"_s), u"{ext}"_s, ext),
                                      replaced(replaced(_t(u"zunoMoveSiteBody"_s), u"{name}"_s, name),
                                               u"{current}"_s, current),
                                      _t(u"zunoCancel"_s), _t(u"zunoMove"_s));
    // On cancel, or when the tab is gone after the dialog, nothing has changed and _moving stays
    // false.
    if (!yes || !isShown(tab))
        co_return;
    // rebuild() now disables the chips and shows the move's progress bar until the result is in.
    _moving = true;
    rebuild();

    std::optional<QString> failure;
    RemountOutcome remount;
    try {
        // The label of the connection that is about to be replaced. A mounted drive is unmounted
        // first (its failure refuses the move) and mounted again on the new address's folder.
        const QString label = connectionLabel();
        const QString id = *pageId;
        // The lambda captures copies of the values, because changeCredentials runs it later, after
        // this frame has been suspended.
        std::function<QCoro::Task<void>()> move = [ext, id, label] { return moveSite(ext, id, label); };
        remount = co_await DesktopMountService::instance().changeCredentials(id, std::move(move));
    } catch (const MountChangeFailed &e) {
        // Neither the move nor the drive's new mount went through: both are said.
        failure = e.changeText() + u'\n' + _t(u"zunoMountFailed"_s) + u'\n' + e.remountText();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The state is a child of the tab, so a deleted tab means this object is gone too. The return
    // comes before any member is touched.
    if (!isShown(tab))
        co_return;
    _moving = false;
    rebuild();
    // Only one snack is shown. A failure wins, then a remount problem, then success. The success
    // text reads the username afresh, so it shows the new address.
    if (failure)
        showSnack(*failure, VantryTheme::errorRed());
    else if (const std::optional<QString> problem = remountProblem(remount))
        showSnack(*problem, VantryTheme::errorRed());
    else
        showSnack(replaced(_t(u"zunoSiteMoved"_s), u"{name}"_s, connectionUsername()), VantryTheme::successGreen());
}

// The state must exist before build(), because the builders reach the tab through it.
ZunoConnectTab::ZunoConnectTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"zunoConnectTab"_s);
    _state = new ZunoConnectTabState(this);
    _state->build();
}

// The state needs no explicit delete here: as the tab's QObject child, it is deleted along with
// the tab.
ZunoConnectTab::~ZunoConnectTab() = default;
