// The site picker's header, its mounted-site sheet, the new-token dialog and the sign-out.

#include "screens/zuno/zuno_drive_connect_page.h"
#include "screens/zuno/zuno_drive_connect_page_state.h"

#include "common/app_snack.h"
#include "localization/localization.h"
#include "screens/auth/welcome_page.h"
#include "services/agent_prompt.h"
#include "services/cart_store.h"
#include "services/desktop_mount_service.h"
#include "services/page_store.h"
#include "services/profile_store.h"
#include "services/session_manager.h"
#include "services/social_auth_service.h"
#include "theme/vantry_theme.h"

#include <toolkit/bottom_sheet.h>
#include <toolkit/button.h>
#include <toolkit/dialog.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/theme.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Pure white at the given opacity, for the header's secondary texts and the cloud's backdrop.
QColor white(qreal opacity)
{
    return tk::withOpacity(QColor(Qt::white), opacity);
}

// What the mounted-site sheet was closed with.
enum SheetAction { copyPrompt = 1, openFolder, exploreInApp, copyPath, unmount };

// The green "Mounted" pill of the sheet.
class MountedBadge : public QWidget
{
public:
    // An icon and a label in one row, both in the success green; the label's text also becomes the
    // badge's accessible name.
    explicit MountedBadge(const QString &text, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(u"zunoSheetMountedBadge"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 12, 4);
        row->setSpacing(4);
        auto *icon = new tk::IconView(u"check_circle"_s, 16);
        icon->setColor(VantryTheme::successGreen());
        row->addWidget(icon);
        auto *label = new tk::Label(text, tk::TextRole::labelLarge);
        label->setObjectName(u"zunoSheetMountedText"_s);
        label->setColor(VantryTheme::successGreen());
        label->setWeight(QFont::DemiBold);
        row->addWidget(label);
        setAccessibleName(text);
    }

protected:
    // Draws a pill behind the row: the corner radius is half the height, so a 28 px badge gets a
    // 14 px radius and fully round ends. The fill is the same green at 14 % opacity.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk::withOpacity(VantryTheme::successGreen(), 0.14));
        const qreal r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
};

// A yes/no dialog: cancel answers no, the filled button yes, any other way of closing it no.
QCoro::Task<bool> askYesNo(const QWidget *context, QString name, QString title, QString text, QString cancel,
                           QString confirm, std::optional<QColor> confirmColor)
{
    // The dialog is created with the context widget and awaited. Nothing after the await touches
    // the context, so callers check themselves whether their page is still shown.
    auto *dialog = new tk::Dialog(context);
    dialog->setObjectName(name);
    dialog->setTitle(title);
    dialog->titleLabel()->setWeight(QFont::Bold);
    dialog->setText(text);
    tk::Button *no = dialog->addAction(cancel, tk::ButtonVariant::text, false);
    no->setObjectName(u"zunoDialogCancel"_s);
    tk::Button *yes = dialog->addAction(confirm, tk::ButtonVariant::filled, true);
    yes->setObjectName(u"zunoDialogConfirm"_s);
    // Given a colour, the confirm button gets that background with white text. The end-mount and
    // sign-out dialogs pass the error red; the new-token dialog passes none and keeps the theme's
    // look.
    if (confirmColor) {
        yes->setBackground(*confirmColor);
        yes->setForeground(QColor(Qt::white));
    }
    const QVariant answer = co_await dialog->open();
    // An invalid answer means the dialog closed without a button and counts as no, as does a false
    // one.
    co_return answer.isValid() && answer.toBool();
}

tk::Button *sheetButton(const QString &text, tk::ButtonVariant variant, const QString &icon, const QString &name)
{
    auto *button = new tk::Button(text, variant);
    button->setObjectName(name);
    button->setIconName(icon);
    // The accessible name equals the visible text.
    button->setAccessibleName(text);
    return button;
}

} // namespace

// Builds the header with empty texts and keeps _email, _logoutButton and _subtitle.
// refreshHeader() fills them, so it can only run after this.
QWidget *ZunoDriveConnectPageState::_header()
{
    auto *header = new QWidget;
    header->setObjectName(u"zunoPickerHeader"_s);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(24, 12, 16, 12);
    column->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _email = new tk::Label(QString(), tk::TextRole::bodyMedium);
    _email->setObjectName(u"zunoPickerEmail"_s);
    _email->setColor(white(0.7));
    _email->setElided(true);
    // Stretch 1 and elision let a long address shrink instead of pushing the sign-out button off
    // the row.
    row->addWidget(_email, 1);
    auto *logout = _logoutButton = new tk::IconButton(u"logout"_s);
    logout->setObjectName(u"zunoPickerLogout"_s);
    logout->setIconColor(QColor(Qt::white));
    QObject::connect(logout, &QToolButton::clicked, this,
                     [this] { start(_logout(), u"ZunoDriveConnectPage._logout"_s); });
    row->addWidget(logout);
    column->addLayout(row);

    auto *cloud = new tk::IconView(u"cloud"_s, 36);
    cloud->setObjectName(u"zunoPickerCloud"_s);
    cloud->setColor(QColor(Qt::white));
    cloud->setBackground(white(0.12), 72);
    column->addWidget(cloud, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    auto *title = new tk::Label(u"Vantry Zuno"_s, tk::TextRole::headlineSmall);
    title->setObjectName(u"zunoPickerTitle"_s);
    title->setColor(QColor(Qt::white));
    title->setWeight(QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(4);

    auto *subtitle = _subtitle = new tk::Label(QString(), tk::TextRole::bodyMedium);
    subtitle->setObjectName(u"zunoPickerSubtitle"_s);
    subtitle->setColor(white(0.7));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(8);
    return header;
}

void ZunoDriveConnectPageState::refreshHeader()
{
    // Read at every redraw; the screen does not follow the store by itself.
    const std::optional<Profile> &profile = ProfileStore::instance().profile();
    // No profile, or a profile without an email, leaves the label empty.
    _email->setText(profile ? profile->email.value_or(QString()) : QString());
    const QString logout = _t(u"settingsLogout"_s);
    _logoutButton->setToolTip(logout);
    _logoutButton->setAccessibleName(logout);
    _subtitle->setText(_t(u"zunoPickSite"_s));
}

void ZunoDriveConnectPageState::_showMountedSiteOptions(const Page &page)
{
    auto *sheet = new tk::BottomSheet(_page);
    sheet->setObjectName(u"zunoMountedSheet"_s);
    sheet->setAccessibleName(page.title);
    QStringList about{page.domain.value_or(QString()).trimmed(), _t(u"zunoMountedLabel"_s)};
    // Drops empty entries, so a site without a domain gets just the mounted label and no leading
    // separator. A domain " a.b " becomes "a.b · " followed by the label.
    about.removeAll(QString());
    sheet->setAccessibleDescription(about.join(u" · "_s));
    // The sheet is parented to the page; its content is built here, and runMountedSiteSheet()
    // awaits and handles it.
    QVBoxLayout *content = sheet->contentLayout();
    content->setSpacing(12);

    auto *site = new QHBoxLayout;
    site->setSpacing(14);
    auto *disk = new tk::IconView(u"storage"_s, 26);
    disk->setColor(tk::ColorRole::primary);
    disk->setBackground(tk::ColorRole::primaryContainer, 48, 14);
    site->addWidget(disk);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *title = new tk::Label(page.title, tk::TextRole::titleMedium);
    title->setObjectName(u"zunoSheetTitle"_s);
    title->setWeight(QFont::Bold);
    title->setElided(true);
    names->addWidget(title);
    auto *domain = new tk::Label(page.domain.value_or(QString()), tk::TextRole::bodyMedium);
    domain->setObjectName(u"zunoSheetDomain"_s);
    domain->setColor(tk::ColorRole::onSurfaceVariant);
    domain->setElided(true);
    names->addWidget(domain);
    site->addLayout(names, 1);
    site->addWidget(new MountedBadge(_t(u"zunoMountedLabel"_s)), 0, Qt::AlignVCenter);
    content->addLayout(site);
    content->addSpacing(8);

    // Each button closes the sheet with its action's number, which sheet->open() yields in
    // runMountedSiteSheet(). The button is returned so the call can be used inline.
    const auto closeWith = [sheet](tk::Button *button, SheetAction action) {
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, action] { sheet->done(int(action)); });
        return button;
    };

    tk::Button *prompt = closeWith(sheetButton(_t(u"zunoCopyAgentPrompt"_s), tk::ButtonVariant::filled, u"smart_toy"_s,
                                               u"zunoSheetCopyPrompt"_s),
                                   copyPrompt);
    prompt->setFullWidth(true);
    prompt->setButtonHeight(48);
    content->addWidget(prompt);

    auto *outlined = new QHBoxLayout;
    outlined->setSpacing(12);
    outlined->addWidget(closeWith(sheetButton(_t(u"zunoOpenFolder"_s), tk::ButtonVariant::outlined, u"folder_open"_s,
                                              u"zunoSheetOpenFolder"_s),
                                  openFolder),
                        1);
    outlined->addWidget(closeWith(sheetButton(_t(u"zunoExploreInApp"_s), tk::ButtonVariant::outlined, u"explore"_s,
                                              u"zunoSheetExplore"_s),
                                  exploreInApp),
                        1);
    content->addLayout(outlined);

    auto *texts = new QHBoxLayout;
    texts->setSpacing(12);
    texts->addWidget(closeWith(sheetButton(_t(u"zunoCopyLocalPath"_s), tk::ButtonVariant::text, u"content_copy"_s,
                                           u"zunoSheetCopyPath"_s),
                               copyPath),
                     1);
    tk::Button *eject = closeWith(
        sheetButton(_t(u"zunoUnmountAction"_s), tk::ButtonVariant::text, u"eject"_s, u"zunoSheetUnmount"_s), unmount);
    // The unmount action is the one button drawn in the error red.
    eject->setForeground(VantryTheme::errorRed());
    texts->addWidget(eject, 1);
    content->addLayout(texts);

    // The QPointer lets the started task see whether the page still exists once the sheet has
    // closed. This method returns before the sheet does.
    start(runMountedSiteSheet(QPointer<ZunoDriveConnectPage>(_page), sheet, page),
          u"ZunoDriveConnectPage._showMountedSiteOptions"_s);
}

QCoro::Task<void> ZunoDriveConnectPageState::runMountedSiteSheet(QPointer<ZunoDriveConnectPage> self,
                                                                 tk::BottomSheet *sheet, Page page)
{
    const QVariant choice = co_await sheet->open();
    // The sheet was dismissed without a button, or the picker is gone: nothing is done.
    if (!choice.isValid() || !isShown(self))
        co_return;
    switch (choice.toInt()) {
    case copyPrompt: _copyAgentPrompt(page); break;
    case openFolder:
        // Nothing is reported either way.
        start(DesktopMountService::instance().revealInFileManager(page.id), u"DesktopMountService.revealInFileManager"_s);
        break;
    // Connects the mounted site in the app without a new token.
    case exploreInApp: start(_connect(page), u"ZunoDriveConnectPage._connect"_s); break;
    case copyPath: _copyLocalPath(page); break;
    case unmount: start(_unmount(page), u"ZunoDriveConnectPage._unmount"_s); break;
    // A number that matches no action is ignored.
    default: break;
    }
}

void ZunoDriveConnectPageState::_copyAgentPrompt(const Page &page)
{
    // No local path means the site is not mounted: nothing is copied and no snack is shown.
    const std::optional<QString> localPath = DesktopMountService::instance().localPathFor(page.id);
    if (!localPath)
        return;
    // The prompt is built in the language of the page's current locale.
    const QString language = S::of(_page).locale().languageCode;
    // Without a domain the title names the user; an empty domain stays an empty user name.
    const QString username = page.domain ? *page.domain : page.title;
    const QString prompt = AgentPrompt::build(page.domain.value_or(QString()), language, QString(), page.title,
                                              username, *localPath, std::nullopt);
    // The clipboard takes the text at once (plain text only).
    QGuiApplication::clipboard()->setText(prompt);
    showAppSnack(_page, _t(u"zunoAgentPromptCopied"_s));
}

void ZunoDriveConnectPageState::_copyLocalPath(const Page &page)
{
    const std::optional<QString> localPath = DesktopMountService::instance().localPathFor(page.id);
    if (!localPath)
        return;
    QGuiApplication::clipboard()->setText(*localPath);
    showAppSnack(_page, _t(u"zunoLocalPathCopied"_s));
}

// The page pointer is taken before the await, because the picker can close while the mount manager
// unmounts.
QCoro::Task<void> ZunoDriveConnectPageState::_unmount(Page page)
{
    QPointer<ZunoDriveConnectPage> self(_page);
    // The mount manager keeps a mount that a program still uses or that still uploads, and says why.
    std::exception_ptr kept;
    try {
        co_await DesktopMountService::instance().unmountSite(page.id);
    } catch (...) {
        kept = std::current_exception();
    }
    if (!isShown(self))
        co_return;
    // Redrawn whether or not the unmount went through, so the card shows the mount as it now is.
    setState();
    if (kept) {
        QList<std::pair<QString, std::exception_ptr>> one;
        // The single failure is wrapped in a list of one for _offerWayOut(). Its boolean result is
        // not needed here.
        one.append(std::make_pair(page.id, kept));
        co_await _offerWayOut(one);
    }
}

QCoro::Task<bool> ZunoDriveConnectPageState::_offerWayOut(QList<std::pair<QString, std::exception_ptr>> kept)
{
    enum class Way { none, newToken, end };
    Way way = Way::none;
    QString pageId;
    QString message;
    QStringList others;
    for (const auto &[id, failure] : std::as_const(kept)) {
        // True while no way out has been chosen yet, not only for the first entry. A refused token
        // on a site not on the list does not use up the offer: with [(A refused, not listed), (B
        // silent)], A's detail goes to the error and B gets the end offer.
        const bool first = way == Way::none;
        try {
            std::rethrow_exception(failure);
        } catch (const MountTokenRefused &e) {
            // Only a site on the list can have a new token here: the dialog connects it in the app.
            const bool listed = std::any_of(_sites.cbegin(), _sites.cend(), [&id](const Page &p) { return p.id == id; });
            if (first && listed) {
                way = Way::newToken;
                pageId = id;
                message = e.detail();
            } else {
                others.append(e.detail());
            }
        } catch (const MountControlSilent &e) {
            if (first) {
                way = Way::end;
                pageId = id;
                message = e.detail() + u"\n\n"_s + MountControlSilent::offer();
            } else {
                others.append(e.detail());
            }
        } catch (const MountStateError &e) {
            others.append(e.detail());
        } catch (const std::exception &e) {
            others.append(QString::fromUtf8(e.what()));
        }
    }
    // All failures without an offer are shown together, one per line, before any dialog is opened.
    if (!others.isEmpty())
        _showError(u"Bad state: "_s + others.join(u'\n'));
    if (way == Way::newToken) {
        // No await lies between the loop and here, so _sites is the list the loop checked. The
        // site found listed there is found again, and the iterator is not end.
        const auto page = std::find_if(_sites.cbegin(), _sites.cend(), [&pageId](const Page &p) { return p.id == pageId; });
        co_await _askRotation(*page, message);
        // Asking for a new token never ends a mount, so the result is false.
        co_return false;
    }
    if (way == Way::end)
        co_return co_await _askEnd(pageId, message);
    co_return false;
}

QCoro::Task<bool> ZunoDriveConnectPageState::_askEnd(QString pageId, QString message)
{
    QPointer<ZunoDriveConnectPage> self(_page);
    // The unmount label serves as both the title and the red confirm button.
    const bool yes = co_await askYesNo(_page, u"zunoEndMountDialog"_s, _t(u"zunoUnmountAction"_s), message,
                                       _t(u"zunoCancel"_s), _t(u"zunoUnmountAction"_s), VantryTheme::errorRed());
    // Declined, or the picker closed while asking: nothing is ended and the result is false.
    if (!yes || !isShown(self))
        co_return false;
    std::optional<QString> failed;
    try {
        co_await DesktopMountService::instance().endSite(pageId);
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    if (!isShown(self))
        co_return false;
    // Redrawn before any error is shown, so the list matches what the mount manager now reports.
    // The result is true only when endSite() returned without throwing.
    setState();
    if (failed)
        _showError(*failed);
    co_return !failed;
}

QCoro::Task<void> ZunoDriveConnectPageState::_askRotation(Page page, QString message)
{
    QPointer<ZunoDriveConnectPage> self(_page);
    // The mount manager's detail comes first, then the general explanation of a new token.
    const bool yes = co_await askYesNo(_page, u"zunoRotationDialog"_s, _t(u"zunoGenerateTokenTitle"_s),
                                       message + u"\n\n"_s + _t(u"zunoGenerateTokenBody"_s), _t(u"zunoCancel"_s),
                                       _t(u"zunoGenerate"_s), std::nullopt);
    if (!yes || !isShown(self))
        co_return;
    // Connects with rotate set, which asks for a new token for the site.
    co_await _connect(page, true);
}

QCoro::Task<void> ZunoDriveConnectPageState::_logout()
{
    if (_signingOut)
        co_return;
    QPointer<ZunoDriveConnectPage> self(_page);
    const bool yes = co_await askYesNo(_page, u"zunoLogoutDialog"_s, _t(u"settingsLogout"_s),
                                       _t(u"authLogoutConfirm"_s), _t(u"zunoCancel"_s), _t(u"settingsLogout"_s),
                                       VantryTheme::errorRed());
    // Checked again after the dialog: the picker may have closed, or a sign-out from a second
    // dialog may have begun meanwhile.
    if (!yes || !isShown(self) || _signingOut)
        co_return;
    co_await _signOut();
}

QCoro::Task<void> ZunoDriveConnectPageState::_signOut()
{
    QPointer<ZunoDriveConnectPage> self(_page);
    // _signingOut stops new work on this picker. The static _signOutRunning tells the whole
    // process that a sign-out is under way.
    _signingOut = true;
    _signOutRunning = true;
    // Each step waits for the one before; the mounts end before the session goes. A failing step
    // ends the sign-out there and leaves the picker as it is.
    std::exception_ptr failure;
    std::optional<QList<std::pair<QString, std::exception_ptr>>> mountsKept;
    try {
        // The inner handlers turn unmount failures into the list of kept mounts and rethrow. The
        // outer handler then records the failure, and no later step runs.
        try {
            co_await DesktopMountService::instance().unmountAll();
        } catch (const MountsKept &e) {
            // A mount in use or still uploading stays, and the session with it: the merchant is told why.
            QList<std::pair<QString, std::exception_ptr>> kept;
            for (const MountsKept::Kept &site : e.kept())
                kept.append({site.pageId, site.failure});
            mountsKept = kept;
            throw;
        } catch (const std::exception &e) {
            // Without the secure storage no mount is known to have ended: said, and the session stays.
            QList<std::pair<QString, std::exception_ptr>> unread;
            // An empty id ties the failure to no site. It is never on the site list, so
            // _offerWayOut() gives it no new-token offer.
            unread.append(std::make_pair(QString(), std::current_exception()));
            mountsKept = unread;
            throw;
        }
        // The session is cleared only after every mount has ended, then the profile, site and cart
        // stores in turn.
        co_await SocialAuthService::signOut();
        co_await SessionManager::clearSession();
        co_await ProfileStore::instance().clear();
        co_await PageStore::instance().clear();
        co_await CartStore::instance().clear();
    } catch (...) {
        failure = std::current_exception();
    }
    // The process-wide flag is cleared whatever happened; only a sign-out that went through all
    // steps is counted.
    _signOutRunning = false;
    if (!failure)
        ++_signOuts;
    if (!isShown(self)) {
        // With the picker gone, a kept mount can no longer be explained and is dropped. Any other
        // failure is rethrown to the caller.
        if (failure && !mountsKept)
            std::rethrow_exception(failure);
        co_return;
    }
    // Cleared before the way-out dialog, so the merchant can act on the picker meanwhile. The
    // check below then skips the retry if a new sign-out has already begun.
    _signingOut = false;
    if (mountsKept) {
        setState();
        // One whose rclone did not answer and that was ended on consent: the sign-out goes on.
        const bool ended = co_await _offerWayOut(*mountsKept);
        // A mount that was ended on consent lets the whole sign-out run again from unmountAll().
        if (ended && isShown(self) && !_signingOut)
            co_await _signOut();
        co_return;
    }
    if (failure)
        std::rethrow_exception(failure);
    // On success the welcome page replaces the whole stack. Without a navigator above the page
    // nothing is pushed.
    if (tk::Navigator *navigator = tk::Navigator::of(_page))
        navigator->pushAndRemoveUntil(new WelcomePage);
}
