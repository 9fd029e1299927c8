/*
 * Runs the screen where a site is picked to connect to, or to mount as a desktop disk.
 * ZunoDriveConnectPage only paints a dark background and owns a ZunoDriveConnectPageState, which
 * builds a header and a body host, then starts _load to fetch the sites while earlier mounts are
 * restored. Each handler changes _loading, _error, _sites, _mountingId or _connectingId and then
 * calls setState. setState refreshes the header and swaps in the body chosen by _body: a spinner,
 * an error or empty message, or the list of site cards. Clicks start _mount or _connect as
 * detached coroutines, which keep a QPointer to the page and check isShown after their awaits
 * before touching members. The static _signOuts and _signOutRunning are shared by every instance;
 * _mount reads them to undo a mount that a sign-out overlapped.
 */
#include "screens/zuno/zuno_drive_connect_page.h"

#include "screens/zuno/zuno_dashboard_page.h"
#include "screens/zuno/zuno_drive_connect_page_state.h"

#include "common/app_snack.h"
#include "localization/localization.h"
#include "services/cloud_drive_service.h"
#include "services/desktop_mount_service.h"
#include "services/website_service.h"
#include "theme/vantry_theme.h"

#include <engine/binding.h>
#include <toolkit/button.h>
#include <toolkit/card.h>
#include <toolkit/focus.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/progress.h>
#include <toolkit/scroll_page.h>
#include <toolkit/theme.h>

#include <QApplication>
#include <QCoroTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Fixed colours for the site cards, which stay white whatever the app's theme.
const QColor amber = QColor::fromRgba(0xFFD97706);
const QColor accentBlue = QColor::fromRgba(0xFF3EABDF);
const QColor cardTitle = QColor::fromRgba(0xFF111827);
const QColor cardSubtitle = QColor::fromRgba(0xFF6B7280);
const QColor chevronGrey = QColor::fromRgba(0xFF9CA3AF);

// The widest the site list's column may grow.
constexpr int listMaxWidth = 640;

// White at the given opacity, used for text and borders on the dark background.
QColor white(qreal opacity)
{
    return tk::withOpacity(QColor(Qt::white), opacity);
}

// Reads e.what() as UTF-8 for display.
QString textOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// What a mount or connection attempt ended with, kept so that the reaction can wait (a catch
// block cannot).
enum class Outcome { done, needsRotation, driveRefused, failed };

// The defaults mean success with no message. A try block that does not throw leaves the Ending as
// done.
struct Ending
{
    Outcome outcome = Outcome::done;
    QString message;
};

// The ending of an attempt that threw; called from inside its catch block.
Ending endingOf(std::exception_ptr failure)
{
    // Rethrows so that the catch clauses, tried in order, sort the failure. A CloudDriveException
    // becomes needsRotation if its failure() is needsRotation, and driveRefused for any other
    // failure. MountTokenRefused becomes needsRotation with its detail. Other std::exception types
    // become failed with what(), and anything else becomes failed with "Unknown error".
    try {
        std::rethrow_exception(failure);
    } catch (const CloudDriveException &e) {
        return {e.failure() == CloudDriveFailure::needsRotation ? Outcome::needsRotation : Outcome::driveRefused,
                textOf(e)};
    } catch (const MountTokenRefused &e) {
        // The drive's server no longer takes the saved token: the same offer of a new one.
        return {Outcome::needsRotation, e.detail()};
    } catch (const std::exception &e) {
        return {Outcome::failed, textOf(e)};
    } catch (...) {
        return {Outcome::failed, u"Unknown error"_s};
    }
}

} // namespace

// Static, so one count and one flag are seen by every page instance and every running _mount.
int ZunoDriveConnectPageState::_signOuts = 0;
bool ZunoDriveConnectPageState::_signOutRunning = false;

// The page is the QObject parent, so the state is deleted with the page.
ZunoDriveConnectPageState::ZunoDriveConnectPageState(ZunoDriveConnectPage *page) : QObject(page), _page(page) {}

// Every coroutine here calls this after an await, through a QPointer taken before it, to decide
// whether the page and this state may still be touched.
bool ZunoDriveConnectPageState::isShown(const QPointer<ZunoDriveConnectPage> &page)
{
    return tk::Navigator::isStillShown(page);
}

// Hands the task to engine::detach under a name. Callers do not wait, and a task's uncaught
// exception goes to detach.
void ZunoDriveConnectPageState::start(QCoro::Task<void> task, const QString &what)
{
    engine::detach(std::move(task), what);
}

QString ZunoDriveConnectPageState::_t(const QString &key) const
{
    return S::of(_page).get(key);
}

// The header and _bodyHost must exist before setState runs, because setState refreshes the header
// and adds the body to _bodyHost.
void ZunoDriveConnectPageState::build()
{
    auto *layout = new QVBoxLayout(_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_header());

    auto *host = new QWidget;
    host->setObjectName(u"zunoPickerBody"_s);
    _bodyHost = new QVBoxLayout(host);
    _bodyHost->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host, 1);

    setState();
    start(_load(), u"ZunoDriveConnectPage._load"_s);
}

// The header is refreshed every time. The body is swapped only when _body returns a different
// widget. The loading and message views are new on each call, whereas the list view returns the
// same _list, whose cards _listView has already rebuilt in place.
void ZunoDriveConnectPageState::setState()
{
    refreshHeader();
    QWidget *next = _body();
    if (next == _bodyWidget)
        return;
    if (_bodyWidget) {
        // The old view may be the one whose button or refresh started this change.
        _bodyHost->removeWidget(_bodyWidget);
        _bodyWidget->hide();
        // deleteLater rather than delete, because a handler on the old view may still be running
        // on the stack.
        _bodyWidget->deleteLater();
        // Forgetting _list makes the next _listView build a new scroll page instead of reusing the
        // one now being deleted.
        if (_bodyWidget == _list)
            _list = nullptr;
    }
    _bodyWidget = next;
    _bodyHost->addWidget(next);
    next->show();
}

// Shows the spinner, fetches the sites and waits for the mount restore. It then shows the list,
// the empty message or the error. It is also the retry, refresh and pull handler.
QCoro::Task<void> ZunoDriveConnectPageState::_load()
{
    QPointer<ZunoDriveConnectPage> self(_page);
    _loading = true;
    _error.reset();
    setState();

    // Mounts an earlier run left running show as mounted: learnt alongside the list.
    QCoro::Task<void> restoring = DesktopMountService::instance().restore();
    std::optional<QList<Page>> sites;
    QString failure;
    // A fetch failure is kept as text instead of propagating. That way the restore is still
    // awaited and the screen shows the error view.
    try {
        sites = co_await WebsiteService::fetchTouchpoints();
    } catch (const std::exception &e) {
        failure = textOf(e);
    } catch (...) {
        failure = u"Unknown error"_s;
    }
    try {
        co_await std::move(restoring);
    } catch (...) {
        // Without the secure storage no earlier mount can be known; the list shows all the same.
    }
    // Checked once, after both awaits: a page closed meanwhile keeps neither the result nor the
    // flags.
    if (!isShown(self))
        co_return;
    // On failure _sites keeps its earlier list. _body shows the error in preference to it.
    if (sites)
        _sites = std::move(*sites);
    else
        _error = failure;
    _loading = false;
    setState();
}

// The first matching case wins: loading, then error, then an empty list, then the cards. A reload
// that fails while sites are known therefore shows the error, not the old cards.
QWidget *ZunoDriveConnectPageState::_body()
{
    if (_loading) {
        auto *view = new QWidget;
        view->setObjectName(u"zunoPickerLoading"_s);
        auto *grid = new QGridLayout(view);
        auto *spinner = new tk::CircularProgress;
        spinner->setObjectName(u"zunoPickerSpinner"_s);
        spinner->setColor(QColor(Qt::white));
        grid->addWidget(spinner, 0, 0, Qt::AlignCenter);
        return view;
    }
    // One reload action shared by the error view's retry and the empty view's refresh.
    const auto reload = [this] { start(_load(), u"ZunoDriveConnectPage._load"_s); };
    if (_error) {
        QWidget *view = _message(u"cloud_off"_s, _t(u"zunoLoadSitesFailed"_s), *_error, _t(u"zunoRetry"_s), reload);
        view->setObjectName(u"zunoPickerError"_s);
        return view;
    }
    if (_sites.isEmpty()) {
        QWidget *view = _message(u"web_asset_off"_s, _t(u"zunoNoSites"_s), _t(u"zunoNoSitesBody"_s),
                                 _t(u"zunoRefresh"_s), reload);
        view->setObjectName(u"zunoPickerEmpty"_s);
        return view;
    }
    return _listView();
}

// Builds a centred message view: icon, title, selectable body and one outlined button that runs
// onPressed.
QWidget *ZunoDriveConnectPageState::_message(const QString &iconName, const QString &title, const QString &body,
                                             const QString &buttonText, std::function<void()> onPressed)
{
    auto *view = new QWidget;
    auto *outer = new QVBoxLayout(view);
    outer->setContentsMargins(32, 16, 32, 32);
    outer->addStretch(1);

    // The column takes the width there is, up to 440, so that a long body wraps to its full height.
    auto *column = new QWidget;
    column->setMaximumWidth(440);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);

    auto *icon = new tk::IconView(iconName, 48);
    icon->setObjectName(u"zunoMessageIcon"_s);
    icon->setColor(white(0.7));
    items->addWidget(icon, 0, Qt::AlignHCenter);
    items->addSpacing(16);

    auto *heading = new tk::Label(title, tk::TextRole::titleLarge);
    heading->setObjectName(u"zunoMessageTitle"_s);
    heading->setColor(QColor(Qt::white));
    heading->setWeight(QFont::Bold);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    items->addWidget(heading);
    items->addSpacing(8);

    auto *text = new tk::Label(body, tk::TextRole::bodyMedium);
    text->setObjectName(u"zunoMessageBody"_s);
    text->setColor(white(0.7));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    items->addWidget(text);
    items->addSpacing(24);

    auto *button = new tk::Button(buttonText, tk::ButtonVariant::outlined);
    button->setObjectName(u"zunoMessageButton"_s);
    button->setForeground(QColor(Qt::white));
    button->setBorderColor(white(0.5));
    // onPressed is moved into the lambda, so the button owns its copy of the action.
    QObject::connect(button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
    items->addWidget(button, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The 1:100:1 stretches let the column take the width up to its maximum of 440 and stay
    // centred. The outer stretches of 1 above and 2 below place it above the vertical centre.
    row->addWidget(column, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    return view;
}

QWidget *ZunoDriveConnectPageState::_listView()
{
    // The scroll page is built once and kept across refreshes. Only its cards are replaced.
    if (!_list) {
        _list = new tk::ScrollPage;
        _list->setObjectName(u"zunoPickerList"_s);
        _list->setMaxContentWidth(listMaxWidth);
        _list->setPadding(24, 8, 24, 24);
        _list->contentLayout()->setSpacing(12);
        // The refresh returns _load's task, so the scroll page's refresh lasts as long as the
        // load.
        _list->setRefreshHandler([this]() -> QCoro::Task<> { return _load(); });
        // White cards whatever the app's theme: their controls take the light theme's colours.
        QWidget *content = _list->content();
        tk::applyTheme(content, tk::ThemeController::instance().lightTheme());
        // The dark page shows through the column (a scroll area fills its widget by default).
        content->setAutoFillBackground(false);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, Qt::transparent);
        content->setPalette(palette);
    }
    // The cards are drawn anew from the state; the keyboard stays on the card (or its control) of
    // the same site, moved over before the old cards go.
    QLayout *column = _list->contentLayout();
    QList<QWidget *> old;
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget())
            old << w;
        // Deleting the layout item leaves its widget alive. The widget is collected in old for
        // later.
        delete item;
    }
    QWidget *focus = QApplication::focusWidget();
    QStringList focusKeys;
    for (QWidget *w : std::as_const(old)) {
        // If the keyboard was on an old card or inside one, its focus keys are kept. These are the
        // site:, mount: and mounted: keys plus the page id, for example "mount:42".
        if (w == focus || w->isAncestorOf(focus))
            focusKeys = tk::focusKeysOf(focus);
    }
    for (const Page &page : std::as_const(_sites)) {
        QWidget *card = _siteCard(page);
        _list->contentLayout()->addWidget(card);
        // Shown now, not from the event loop as a layout would: a message shown in the same step
        // must not find the list without its cards.
        card->show();
    }
    // Gives focus to the new widget with the same key, for example the new mount button of page
    // 42. If nothing matches, focus is not set.
    if (QWidget *again = tk::findFocusKey(_list->content(), focusKeys))
        again->setFocus(Qt::OtherFocusReason);
    for (QWidget *w : std::as_const(old)) {
        w->hide();
        // The old cards are hidden and deleted later because a click handler on one of them may be
        // the caller.
        w->deleteLater();
    }
    return _list;
}

QWidget *ZunoDriveConnectPageState::_siteCard(const Page &page)
{
    // Surrounding spaces are trimmed. A blank domain counts as none: the card then shows the "no
    // domain yet" text in amber, and the mount button is disabled.
    const QString domain = page.domain.value_or(QString()).trimmed();
    const bool mounted = DesktopMountService::instance().isMountedPage(page.id);
    // While this site connects, the card shows a spinner in place of its mount control and
    // chevron.
    const bool connecting = _connectingId == page.id;

    auto *card = new tk::Card;
    card->setObjectName(u"zunoSiteCard"_s);
    card->setProperty("pageId", page.id);
    // Its site and the site's address, as the card shows them.
    card->setAccessibleName(page.title + u", "_s + (domain.isEmpty() ? _t(u"zunoNoDomainYet"_s) : domain));
    // The focus key lets _listView give focus back to this site's card after a rebuild.
    tk::setFocusKey(card, u"site:"_s + page.id);
    card->setColor(QColor(Qt::white));
    card->setRadius(16);
    card->setShadow(16, 3, QColor(0, 0, 0, 60));
    card->setClickable(true);

    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(14);

    auto *tile = new tk::IconView(mounted ? u"storage"_s : u"folder_shared"_s, 24);
    tile->setObjectName(u"zunoSiteTile"_s);
    tile->setProperty("mounted", mounted);
    const QColor tileColor = mounted ? VantryTheme::successGreen() : accentBlue;
    tile->setColor(tileColor);
    tile->setBackground(tk::withOpacity(tileColor, 0.12), 44, 12);
    row->addWidget(tile);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = new tk::Label(page.title, tk::TextRole::titleMedium);
    title->setObjectName(u"zunoSiteTitle"_s);
    title->setColor(cardTitle);
    title->setWeight(QFont::DemiBold);
    title->setElided(true);
    column->addWidget(title);
    auto *subtitle = new tk::Label(domain.isEmpty() ? _t(u"zunoNoDomainYet"_s) : domain, tk::TextRole::bodyMedium);
    subtitle->setObjectName(u"zunoSiteDomain"_s);
    subtitle->setColor(domain.isEmpty() ? amber : cardSubtitle);
    subtitle->setElided(true);
    column->addWidget(subtitle);
    row->addLayout(column, 1);

    if (connecting) {
        auto *progress = new tk::CircularProgress;
        progress->setObjectName(u"zunoSiteConnecting"_s);
        progress->setDiameter(20);
        progress->setStrokeWidth(2.5);
        row->addWidget(progress);
    } else {
        row->addWidget(_mountControl(page, domain));
        auto *chevron = new tk::IconView(u"chevron_right"_s, 22);
        chevron->setObjectName(u"zunoSiteChevron"_s);
        chevron->setColor(chevronGrey);
        row->addWidget(chevron);
    }

    // page and mounted are copied at build time. The cards are rebuilt by each setState while the
    // list is shown, so the copy follows the current state. Clicks are ignored while the site
    // connects. A mounted site opens its options; any other click starts a mount.
    QObject::connect(card, &tk::Card::clicked, this, [this, page, mounted] {
        if (_connectingId == page.id)
            return;
        if (mounted)
            _showMountedSiteOptions(page);
        else
            start(_mount(page), u"ZunoDriveConnectPage._mount"_s);
    });
    return card;
}

QWidget *ZunoDriveConnectPageState::_mountControl(const Page &page, const QString &domain)
{
    // Three states: a spinner while this page mounts, a check button once it is mounted, and
    // otherwise a mount button that needs a domain.
    if (_mountingId == page.id) {
        auto *progress = new tk::CircularProgress;
        progress->setObjectName(u"zunoMountProgress"_s);
        progress->setDiameter(20);
        progress->setStrokeWidth(2.5);
        return progress;
    }
    if (DesktopMountService::instance().isMountedPage(page.id)) {
        auto *mounted = new tk::IconButton(u"check_circle"_s);
        mounted->setObjectName(u"zunoMountedButton"_s);
        mounted->setIconColor(VantryTheme::successGreen());
        mounted->setToolTip(_t(u"zunoMountedLabel"_s));
        mounted->setAccessibleName(_t(u"zunoMountedLabel"_s));
        tk::setFocusKey(mounted, u"mounted:"_s + page.id);
        QObject::connect(mounted, &QToolButton::clicked, this, [this, page] { _showMountedSiteOptions(page); });
        return mounted;
    }
    auto *mount = new tk::Button(_t(u"zunoMountAsDisk"_s), tk::ButtonVariant::text);
    mount->setObjectName(u"zunoMountButton"_s);
    mount->setIconName(u"storage"_s);
    mount->setEnabled(!domain.isEmpty());
    tk::setFocusKey(mount, u"mount:"_s + page.id);
    QObject::connect(mount, &QPushButton::clicked, this,
                     [this, page] { start(_mount(page), u"ZunoDriveConnectPage._mount"_s); });
    return mount;
}

QCoro::Task<void> ZunoDriveConnectPageState::_mount(Page page)
{
    // A second tap on the same site while its mount runs is ignored, as is any mount during a
    // sign-out. _mountsRunning holds the page ids in flight.
    if (_signingOut || _mountsRunning.contains(page.id))
        co_return;
    QPointer<ZunoDriveConnectPage> self(_page);
    _mountsRunning.insert(page.id);

    QList<MountBlocker> blockers;
    std::exception_ptr blockerFailure;
    try {
        // Looks for missing tools before anything is mounted.
        blockers = co_await DesktopMountService::instance().blockers();
    } catch (...) {
        blockerFailure = std::current_exception();
    }
    if (!isShown(self))
        co_return;
    // The page id is released before the rethrow or the blocker message, so a later tap can try
    // again.
    if (blockerFailure || !blockers.isEmpty())
        _mountsRunning.remove(page.id);
    // A search for rclone that cannot run shows nothing; the console gets the engine's report.
    if (blockerFailure)
        std::rethrow_exception(blockerFailure);
    // rclone is checked before FUSE, so only one missing tool is reported at a time.
    if (blockers.contains(MountBlocker::rcloneMissing)) {
        _showError(_t(u"zunoMountNeedsRclone"_s));
        co_return;
    }
    if (blockers.contains(MountBlocker::fuseMissing)) {
        _showError(_t(u"zunoMountNeedsFuse"_s));
        co_return;
    }

    // Puts the card's progress mark in place of its mount control.
    _mountingId = page.id;
    setState();

    // A later difference from _signOuts shows that a sign-out happened during this mount.
    const int signOuts = _signOuts;
    Ending ending;
    std::optional<QString> notice;
    try {
        // Resolving the credentials and mounting share one try block. A throw from either becomes
        // an Ending through endingOf.
        DriveCredentials credentials = co_await CloudDriveService::resolve(page.id);
        const MountedDrive drive = co_await DesktopMountService::instance().mountSite(std::move(credentials));
        notice = drive.notice;
    } catch (...) {
        ending = endingOf(std::current_exception());
    }
    const Outcome outcome = ending.outcome;
    const QString message = ending.message;
    // The sign-out ends only the mounts already recorded when it starts: one that came up later
    // is ended here once that sign-out has gone through (a refused one leaves it), whether or not
    // this screen is still there.
    while (outcome == Outcome::done && _signOutRunning)
        co_await QCoro::sleepFor(100ms);
    // For example, if _signOuts was 3 when the mount began and is 4 now, the drive just mounted is
    // unmounted. An unmount failure is shown as an error if the page is still there.
    if (outcome == Outcome::done && signOuts != _signOuts) {
        std::optional<QString> kept;
        try {
            co_await DesktopMountService::instance().unmountSite(page.id);
        } catch (const std::exception &e) {
            kept = textOf(e);
        }
        // A closed page has no state to reset, but the unmount above has still run.
        if (isShown(self)) {
            _mountingId.reset();
            _mountsRunning.remove(page.id);
            setState();
            if (kept)
                _showError(*kept);
        }
        co_return;
    }
    if (!isShown(self))
        co_return;

    std::exception_ptr rotationFailure;
    switch (outcome) {
    // Opens the mounted site's options first, then shows any notice on top.
    case Outcome::done:
        _showMountedSiteOptions(page);
        // Mounted, but files an earlier mount left could not be uploaded: the message names them.
        if (notice)
            _showError(*notice);
        break;
    case Outcome::needsRotation:
        // The card keeps its progress mark until the dialog and any connection it starts end.
        try {
            // A rotation failure is held, so that the mark and the running id are cleared first.
            // It is rethrown at the end, or at once if the page has gone.
            co_await _askRotation(page, message);
        } catch (...) {
            rotationFailure = std::current_exception();
        }
        if (!isShown(self)) {
            if (rotationFailure)
                std::rethrow_exception(rotationFailure);
            co_return;
        }
        break;
    case Outcome::driveRefused:
        _showError(message);
        break;
    case Outcome::failed:
        _showError(_t(u"zunoMountFailed"_s) + u'\n' + message);
        break;
    }
    // Each outcome that reaches here clears the mount mark and the running id and redraws the
    // list.
    _mountingId.reset();
    _mountsRunning.remove(page.id);
    setState();
    if (rotationFailure)
        std::rethrow_exception(rotationFailure);
}

// rotate asks for a new token. Without it the site is connected with the existing credentials.
QCoro::Task<void> ZunoDriveConnectPageState::_connect(Page page, bool rotate)
{
    if (_signingOut)
        co_return;
    QPointer<ZunoDriveConnectPage> self(_page);
    // The card shows a spinner, and its clicks are ignored until _connectingId is reset.
    _connectingId = page.id;
    setState();

    Ending ending;
    RemountOutcome remount;
    try {
        if (rotate) {
            // A mounted site runs on the old token: it is unmounted first (its failure refuses the
            // rotation) and mounted again with the new one.
            const QString title = page.title;
            const QString id = page.id;
            // The lambda keeps its own copies of the title and id. changeCredentials runs it
            // between unmounting and mounting again.
            std::function<QCoro::Task<void>()> rotation = [title, id] { return CloudDriveService::connect(title, id, true); };
            remount = co_await DesktopMountService::instance().changeCredentials(id, std::move(rotation));
        } else {
            co_await CloudDriveService::connect(page.title, page.id, false);
        }
    } catch (const MountChangeFailed &e) {
        // Neither the new token nor the drive's new mount went through: both are said.
        ending = {Outcome::driveRefused, e.changeText() + u'\n' + _t(u"zunoMountFailed"_s) + u'\n' + e.remountText()};
    } catch (...) {
        ending = endingOf(std::current_exception());
    }
    const Outcome outcome = ending.outcome;
    const QString message = ending.message;
    if (!isShown(self))
        co_return;
    if (outcome == Outcome::done) {
        // A remount failure is shown in preference to a notice. Either one is shown before the
        // screen is left.
        if (remount.failure)
            _showError(_t(u"zunoMountFailed"_s) + u'\n' + *remount.failure);
        else if (remount.notice)
            _showError(*remount.notice);
        // The connecting mark stays: the screen goes away.
        _openDrive();
        co_return;
    }
    // The mark is cleared and the list redrawn before the dialog or error, so the card is usable
    // again.
    _connectingId.reset();
    setState();
    if (outcome == Outcome::needsRotation)
        co_await _askRotation(page, message);
    else
        _showError(message);
}

// Does nothing without a navigator.
void ZunoDriveConnectPageState::_openDrive()
{
    tk::Navigator *navigator = tk::Navigator::of(_page);
    if (!navigator)
        return;
    // Opened by the dashboard's switch: hand it the answer. Otherwise the dashboard takes our place.
    if (navigator->routeIndexOf(_page) > 0)
        navigator->popRouteOf(_page, true);
    else
        navigator->pushReplacement(new ZunoDashboardPage);
}

// Every error here is a snackbar on the error-red background.
void ZunoDriveConnectPageState::_showError(const QString &text)
{
    AppSnackOptions options;
    options.background = VantryTheme::errorRed();
    showAppSnack(_page, text, options);
}

ZunoDriveConnectPage::ZunoDriveConnectPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"zunoDriveConnectPage"_s);
    _state = new ZunoDriveConnectPageState(this);
    // The state builds the widgets and starts the first load during construction.
    _state->build();
}

ZunoDriveConnectPage::~ZunoDriveConnectPage() = default;

// Fills the whole widget each time, ignoring the event's region. The colour follows the theme's
// isDark.
void ZunoDriveConnectPage::paintEvent(QPaintEvent *)
{
    // A dark screen in both themes: white cards on it.
    QPainter p(this);
    const bool dark = tk::Theme::of(this).isDark();
    p.fillRect(rect(), QColor::fromRgba(dark ? 0xFF121212 : 0xFF1A1A2E));
}

void ZunoDriveConnectPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Repaints on a palette change so that the background follows whatever tk::Theme::of reports
    // afterwards.
    if (event->type() == QEvent::PaletteChange)
        update();
}
