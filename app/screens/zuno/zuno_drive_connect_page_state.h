#pragma once

// The site picker's state and operations, shared by the page's two source files (the site list
// and mount flow; the header, the mounted-site sheet, the token dialog and the sign-out).

#include "models/page.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;
class ZunoDriveConnectPage;

namespace tk {
class BottomSheet;
class IconButton;
class Label;
class ScrollPage;
} // namespace tk

class ZunoDriveConnectPageState : public QObject
{
public:
    explicit ZunoDriveConnectPageState(ZunoDriveConnectPage *page);

    // Lays the screen out and starts the first load.
    void build();
    // Redraws the screen from the fields below.
    void setState();

    QString _t(const QString &key) const;

    QCoro::Task<void> _load();
    QWidget *_body();
    QWidget *_message(const QString &iconName, const QString &title, const QString &body, const QString &buttonText,
                      std::function<void()> onPressed);
    QWidget *_siteCard(const Page &page);
    QWidget *_mountControl(const Page &page, const QString &domain);
    QCoro::Task<void> _mount(Page page);
    QCoro::Task<void> _connect(Page page, bool rotate = false);
    void _openDrive();
    void _showError(const QString &text);

    QWidget *_header();
    void _showMountedSiteOptions(const Page &page);
    void _copyAgentPrompt(const Page &page);
    void _copyLocalPath(const Page &page);
    QCoro::Task<void> _unmount(Page page);
    QCoro::Task<void> _askRotation(Page page, QString message);
    QCoro::Task<void> _logout();
    // Says why mounts stay (each site with its failure) and offers the way out that loses nothing
    // to the first that has one: a new token for a refused one, ending one whose rclone does not
    // answer. True when a mount was ended on the merchant's consent.
    QCoro::Task<bool> _offerWayOut(QList<std::pair<QString, std::exception_ptr>> kept);
    // Asks whether to end a mount whose rclone does not answer; true when it was ended.
    QCoro::Task<bool> _askEnd(QString pageId, QString message);

    QList<Page> _sites;
    bool _loading = true;
    std::optional<QString> _error;
    std::optional<QString> _connectingId;
    std::optional<QString> _mountingId;

    // Sites whose mount flow runs: a second tap on such a site starts no second rclone.
    QSet<QString> _mountsRunning;
    // While the sign-out runs nothing new is started.
    bool _signingOut = false;
    // Sign-outs of this process that went through, and whether one runs: a mount that comes up
    // after one began is ended again once it has gone through (not when it was refused).
    static int _signOuts;
    static bool _signOutRunning;

    // The screen is still shown (tk::Navigator::isStillShown).
    static bool isShown(const QPointer<ZunoDriveConnectPage> &page);

private:
    // Starts an operation of this state without waiting for it.
    void start(QCoro::Task<void> task, const QString &what);
    void refreshHeader();
    QWidget *_listView();
    QCoro::Task<void> runMountedSiteSheet(QPointer<ZunoDriveConnectPage> self, tk::BottomSheet *sheet, Page page);
    // The sign-out's steps; a mount that stays is said, with its way out.
    QCoro::Task<void> _signOut();

    ZunoDriveConnectPage *_page;
    QVBoxLayout *_bodyHost = nullptr;
    QWidget *_bodyWidget = nullptr;
    tk::ScrollPage *_list = nullptr;
    tk::Label *_email = nullptr;
    tk::Label *_subtitle = nullptr;
    tk::IconButton *_logoutButton = nullptr;
};
