#include "screens/zuno/zuno_drive_connect_page.h"

// Placeholder until this screen lands.
class ZunoDriveConnectPageState : public QObject
{
};

ZunoDriveConnectPage::ZunoDriveConnectPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zunoDriveConnectPage"));
}

ZunoDriveConnectPage::~ZunoDriveConnectPage() = default;
