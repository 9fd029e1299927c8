#include "screens/zuno/zuno_connect_tab.h"

// Placeholder until this screen lands.
class ZunoConnectTabState : public QObject
{
};

ZunoConnectTab::ZunoConnectTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zunoConnectTab"));
}

ZunoConnectTab::~ZunoConnectTab() = default;
