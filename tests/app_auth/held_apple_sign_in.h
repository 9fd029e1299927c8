#pragma once

// An Apple sign-in that the test holds open, to look at or act on the welcome screen while a
// provider sign-in runs.

#include "screens/auth/welcome_page.h"
#include "services/identity_platform.h"

#include <QCoroSignal>
#include <QObject>
#include <QPointer>

#include <functional>

struct WelcomePageTestAccess
{
    static QCoro::Task<void> loginSocial(WelcomePage *page, LoginProvider provider)
    {
        return page->loginSocial(provider);
    }
    static bool isLoading(const WelcomePage *page) { return page->isLoading(); }
};

// Lets a test decide when the held Apple sign-in answers.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// An Apple kit whose answer waits for the gate; then it gives the credential or throws.
class HeldAppleKit : public AppleSignInKit
{
public:
    HeldAppleKit(Gate *gate, std::function<AppleIdCredential()> answer) : _gate(gate), _answer(std::move(answer)) {}

    QCoro::Task<AppleIdCredential> getAppleIDCredential(QList<AppleIdScope>, QString) override
    {
        co_await qCoro(_gate.data(), &Gate::opened);
        co_return _answer();
    }

private:
    QPointer<Gate> _gate;
    std::function<AppleIdCredential()> _answer;
};

inline AppleIdCredential cancelled()
{
    throw AppleAuthorizationException(AppleAuthorizationErrorCode::canceled, QStringLiteral("The user canceled"));
}
