#pragma once

// The drive dashboard's one state object, shared by the files of the screen: the shell
// (zuno_dashboard_page.cpp), the Drive tab (zuno_dashboard_drive_tab.cpp), opening and editing
// files (zuno_dashboard_preview.cpp), the write actions (zuno_dashboard_actions.cpp) and the
// Settings tab (zuno_dashboard_settings.cpp).

#include "screens/zuno/zuno_dashboard_page.h"

#include "common/file_picker.h"
#include "models/drive_formats.h"
#include "models/drive_items_model.h"
#include "services/webdav_file_version.h"
#include "services/webdav_item.h"
#include "services/webdav_quota.h"
#include "services/webdav_service.h"
#include "services/zuno_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tk {
class Button;
class FloatingActionButton;
class IconButton;
class Label;
class ListTile;
class ListView;
class NavigationBar;
class Scaffold;
} // namespace tk

class DashboardEditorSession;
class DashboardStorageStrip;

class ZunoDashboardPageState : public QObject
{


public:
    ZunoDashboardPageState(ZunoDashboardPage *page, int initialTab);
    ~ZunoDashboardPageState() override;

    // The fields every part of the screen shares.
    int _currentTab = 0;
    QString _currentPath = QStringLiteral("/");
    QList<WebDAVItem> _items;
    DriveFormats::ListingFacts _itemsFacts; // the rows' order and figures of _items, made with it
    bool _loading = false;
    QString _planCode = QStringLiteral("free");
    std::optional<ZunoPlan> _plan;
    std::optional<WebDAVQuota> _quota;

    // Shell.
    void start();
    QCoro::Task<void> _initDashboard();
    void _wireIapCallbacks();
    // Lists _currentPath; never fails. Only the newest listing's outcome is kept.
    QCoro::Task<void> _loadDriveItems();
    QCoro::Task<void> _refreshPlanAndQuota();
    QCoro::Task<void> _switchDrive();
    QCoro::Task<void> _openSubscriptions();
    QCoro::Task<void> _disconnect();
    void _selectTab(int index);
    // Texts of the shell in the current language; the tab's body is made anew.
    void _retranslate();
    void _onStoreError(const QString &message);
    // Brings every part on screen up to date with the fields (the tab body is made anew only
    // when the selected tab changed).
    void rebuild();
    QWidget *_buildCurrentTab();

    // Settings tab.
    QWidget *_buildSettingsTab();
    void _refreshSettingsTab();

    // Drive tab.
    QWidget *_buildDriveTab();
    void _refreshDriveTab();
    void _buildDriveHeaderStrip(bool isDark, bool hasIndex, const QString &siteName);
    QCoro::Task<void> _visitSite();
    void _buildBreadcrumb(bool isDark);
    QWidget *_crumb(const QString &label, bool isDark, bool isCurrent, int jumpIndex);
    void _jumpToCrumb(int index);
    QWidget *_buildEmptyDrive();

    // Opening, preview and editor.
    void _openItem(const WebDAVItem &item);
    QCoro::Task<void> _previewFile(WebDAVItem item);
    // The editor dialog over a downloaded file (none: the server had no such file).
    void _showEditor(WebDAVItem item, WebDAVService::Download download);
    QCoro::Task<void> _saveEditedFile(QPointer<DashboardEditorSession> session, WebDAVItem item, QByteArray bytes,
                                      WebDAVFileVersion version);

    // Row menu, delete, add sheet, upload, new folder.
    QCoro::Task<void> _rowMenu(WebDAVItem item, QRect anchor);
    QCoro::Task<void> _deleteItem(WebDAVItem item);
    void _showAddSheet();
    QCoro::Task<void> _pickAndUploadFile();
    QCoro::Task<void> _uploadPicked(QString folder, PickedFile picked);
    QCoro::Task<void> _createFolder();
    QCoro::Task<void> _runCreateFolder(QString name);

    QString _t(const char *key) const;
    bool isDark() const;
    // The screen is still shown (tk::Navigator::isStillShown).
    static bool alive(const QPointer<ZunoDashboardPage> &page);

    ZunoDashboardPage *_page;
    QPointer<ZunoDashboardPage> _self;

    // The shell's parts.
    tk::Scaffold *_scaffold = nullptr;
    tk::Label *_connectionLine = nullptr;
    tk::NavigationBar *_navigation = nullptr;
    tk::IconButton *_switchButton = nullptr;
    tk::IconButton *_refreshButton = nullptr;
    tk::FloatingActionButton *_addButton = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    QPointer<QWidget> _tabBody;
    int _shownTab = -1;
    bool _shownDark = false;
    bool _tabTextsStale = false; // the language changed since the tab's body was made

    // The Drive tab's parts (alive while the tab is shown).
    QPointer<DashboardStorageStrip> _strip;
    QPointer<QScrollArea> _breadcrumbScroll;
    QPointer<QWidget> _breadcrumb;
    QPointer<tk::Label> _itemCount;
    QPointer<QStackedWidget> _driveBody;
    QPointer<tk::ListView> _list;
    DriveItemsModel *_model = nullptr;
    QString _breadcrumbPath;
    bool _breadcrumbDark = false;
    int _itemsGeneration = 0; // counts replacements of _items
    int _modelGeneration = -1; // the generation the model shows

    // The Settings tab's parts.
    QPointer<tk::Label> _serverLine;
    QPointer<tk::Label> _userLine;
    QPointer<tk::ListTile> _planTile;

    int _listingSequence = 0; // the newest listing started
    int _planSequence = 0;    // the newest plan-and-quota refresh started
};
