#pragma once

#include <QString>
#include <QWidget>

class ZunoSubscriptionPageState;

// The storage plans: the paid plans, the current one marked, and the store's two actions.
class ZunoSubscriptionPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZunoSubscriptionPage(QString currentPlanCode, QWidget *parent = nullptr);
    ~ZunoSubscriptionPage() override;

private:
    friend class ZunoSubscriptionPageState;
    ZunoSubscriptionPageState *_state = nullptr;
};
