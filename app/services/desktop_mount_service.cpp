#include "services/desktop_mount_service.h"

#include <QDir>

// Placeholder until the mount manager lands.
struct DesktopMountService::Private
{
};
QString toString(MountBlocker) { return {}; }
DesktopMountService &DesktopMountService::instance() { static DesktopMountService service; return service; }
DesktopMountService::DesktopMountService() : d(new Private) {}
DesktopMountService::~DesktopMountService() { delete d; }
QCoro::Task<QList<MountBlocker>> DesktopMountService::blockers() { co_return QList<MountBlocker>{MountBlocker::rcloneMissing}; }
QCoro::Task<MountedDrive> DesktopMountService::mountSite(DriveCredentials) { throw MountStateError(QStringLiteral("not available")); co_return MountedDrive{}; }
QCoro::Task<void> DesktopMountService::unmountSite(QString) { co_return; }
QCoro::Task<void> DesktopMountService::unmountAll() { co_return; }
bool DesktopMountService::isMountedPage(const QString &) const { return false; }
std::optional<QString> DesktopMountService::localPathFor(const QString &) const { return std::nullopt; }
QCoro::Task<void> DesktopMountService::revealInFileManager(QString) { co_return; }
QString DesktopMountService::umbrella() { return QDir::tempPath() + QStringLiteral("/Vantry Zuno"); }
