#pragma once

#include <QWidget>

class ZunoConnectTabState;

// The dashboard's Connect tab: hands the connected site to an AI agent or another WebDAV client.
class ZunoConnectTab : public QWidget
{
    Q_OBJECT

public:
    explicit ZunoConnectTab(QWidget *parent = nullptr);
    ~ZunoConnectTab() override;

private:
    friend class ZunoConnectTabState;
    ZunoConnectTabState *_state = nullptr;
};
