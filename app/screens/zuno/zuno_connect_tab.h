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

    // Set (true) on a tab, or on a widget holding one, that its screen has let go of and deletes
    // later: a move or rotation that ends in between shows nothing.
    static constexpr const char *discardedProperty = "zunoDiscarded";

private:
    friend class ZunoConnectTabState;
    ZunoConnectTabState *_state = nullptr;
};
