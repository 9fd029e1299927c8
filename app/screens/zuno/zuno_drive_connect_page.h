#pragma once

#include <QWidget>

class ZunoDriveConnectPageState;
struct ZunoDriveConnectPageTestAccess;

// The signed-in merchant's home: the account's sites, each to mount as a local disk or to open in
// the drive dashboard. Opened on top of the dashboard, it closes with the result true once the
// merchant has opened a site.
class ZunoDriveConnectPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZunoDriveConnectPage(QWidget *parent = nullptr);
    ~ZunoDriveConnectPage() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class ZunoDriveConnectPageState;
    friend struct ZunoDriveConnectPageTestAccess;
    ZunoDriveConnectPageState *_state = nullptr; // a child object: it dies with the page
};
