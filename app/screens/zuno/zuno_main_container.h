#pragma once

#include <QCoroTask>
#include <QWidget>

class QStackedLayout;

// The edition's home screen: restores the saved WebDAV connection, then shows the site picker as
// its whole content. Each instance restores once; the home route builds a new one every time.
class ZunoMainContainer : public QWidget
{
    Q_OBJECT

public:
    explicit ZunoMainContainer(QWidget *parent = nullptr);

    bool isReady() const { return _ready; }

Q_SIGNALS:
    void ready();

private:
    QCoro::Task<void> _restoreDrive();
    void showContent();

    QStackedLayout *_stack;
    bool _ready = false;
};
