#include "view_host.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace engine::ViewHost {

namespace {
QPointer<QWidget> g_view;
}

QWidget *currentView()
{
    return g_view;
}

void setCurrentView(QWidget *view)
{
    g_view = view;
}

void setContent(QWidget *view, QWidget *root)
{
    auto *layout = qobject_cast<QVBoxLayout *>(view->layout());
    if (!layout) {
        layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    root->setParent(view);
    layout->addWidget(root);
    root->show();
}

} // namespace engine::ViewHost
