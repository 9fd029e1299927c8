#pragma once

#include <QWidget>

class ZunoDashboardPageState;

// Work inside the Cloud Drive of the connected site: the Drive, Connect and Settings tabs.
class ZunoDashboardPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZunoDashboardPage(QWidget *parent = nullptr);
    ~ZunoDashboardPage() override;

private:
    friend class ZunoDashboardPageState;
    ZunoDashboardPageState *_state = nullptr;
};
