/*
 * Shows a centred spinner until the saved WebDAV connection has been restored, then swaps in the
 * site picker and emits ready(). The constructor starts the restore without waiting. Both success
 * and failure of the restore lead to showContent(), which replaces the loading screen at stack
 * index 0 with the picker.
 */
#include "screens/zuno/zuno_main_container.h"

#include <toolkit/progress.h>
#include <toolkit/scaffold.h>

#include "services/webdav_service.h"

#include "screens/zuno/zuno_drive_connect_page.h"

#include <engine/binding.h>

#include <QGridLayout>
#include <QPointer>
#include <QStackedLayout>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// Writes the restore failure as one line to stderr; it is not shown on screen.
void printRestoreFailure(const char *text)
{
    const QByteArray line = QByteArray("❌ ERROR RESTORING WEBDAV CONNECTION: ") + text + '\n';
    std::fputs(line.constData(), stderr);
}
} // namespace

ZunoMainContainer::ZunoMainContainer(QWidget *parent) : QWidget(parent), _stack(new QStackedLayout(this))
{
    setObjectName(u"zunoMainContainer"_s);
    _stack->setContentsMargins(0, 0, 0, 0);

    auto *loading = new tk::Scaffold;
    loading->setObjectName(u"zunoMainContainerLoading"_s);
    auto *body = new QWidget;
    auto *center = new QGridLayout(body);
    auto *spinner = new tk::CircularProgress;
    spinner->setObjectName(u"zunoMainContainerSpinner"_s);
    center->addWidget(spinner, 0, 0, Qt::AlignCenter);
    loading->setBody(body);
    _stack->addWidget(loading);

    // Started without waiting, so the constructor returns with only the spinner on the stack.
    engine::detach(_restoreDrive(), u"ZunoMainContainer._restoreDrive"_s);
}

QCoro::Task<void> ZunoMainContainer::_restoreDrive()
{
    QPointer<ZunoMainContainer> self(this);
    try {
        co_await WebDAVService::instance().init();
    } catch (const std::exception &e) {
        // Without a restored connection the site picker still works: the user picks a site again.
        printRestoreFailure(e.what());
    } catch (...) {
        printRestoreFailure("Unknown error");
    }
    // The container may have been deleted while init() ran; then there is no stack to change.
    if (!self)
        co_return;
    showContent();
}

void ZunoMainContainer::showContent()
{
    // Set before the signal, so handlers of ready() already see isReady() as true.
    _ready = true;
    QWidget *content = new ZunoDriveConnectPage;
    _stack->addWidget(content);
    _stack->setCurrentWidget(content);
    // The loading scaffold is the first widget added, at index 0. It is removed and deleted only
    // after the picker is current, so the stack never shows an empty page.
    QWidget *loading = _stack->widget(0);
    _stack->removeWidget(loading);
    delete loading;
    Q_EMIT ready();
}
