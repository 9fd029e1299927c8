#include "screens/zuno/zuno_subscription_page.h"

// Placeholder until this screen lands.
class ZunoSubscriptionPageState : public QObject
{
};

ZunoSubscriptionPage::ZunoSubscriptionPage(QString, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zunoSubscriptionPage"));
}

ZunoSubscriptionPage::~ZunoSubscriptionPage() = default;
