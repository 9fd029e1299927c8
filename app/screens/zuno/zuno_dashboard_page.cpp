#include "screens/zuno/zuno_dashboard_page.h"

// Placeholder until this screen lands.
class ZunoDashboardPageState : public QObject
{
};

ZunoDashboardPage::ZunoDashboardPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zunoDashboardPage"));
}

ZunoDashboardPage::~ZunoDashboardPage() = default;
