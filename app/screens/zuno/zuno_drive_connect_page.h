#pragma once

#include <QWidget>

class ZunoDriveConnectPageState;

// The signed-in merchant's home: the account's sites, each to mount as a local disk or to open in
// the drive dashboard. Opened on top of the dashboard, it closes with the result true once the
// merchant has opened a site.
class ZunoDriveConnectPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZunoDriveConnectPage(QWidget *parent = nullptr);
    ~ZunoDriveConnectPage() override;

private:
    friend class ZunoDriveConnectPageState;
    ZunoDriveConnectPageState *_state = nullptr;
};
