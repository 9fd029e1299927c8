#pragma once

#include <QWidget>

class ZunoDashboardPageState;
struct ZunoDashboardPageTestAccess;

// Work inside the Cloud Drive of the connected site: the Drive, Connect and Settings tabs.
class ZunoDashboardPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZunoDashboardPage(QWidget *parent = nullptr);
    // initialTab: 0 Drive, 1 Connect, 2 Settings.
    explicit ZunoDashboardPage(int initialTab, QWidget *parent = nullptr);
    ~ZunoDashboardPage() override;

    int initialTab() const { return _initialTab; }

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class ZunoDashboardPageState;
    friend struct ZunoDashboardPageTestAccess;
    int _initialTab = 0;
    ZunoDashboardPageState *_state = nullptr;
};
