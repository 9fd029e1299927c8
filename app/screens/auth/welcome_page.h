#pragma once

#include "services/auth_api_service.h"

#include <QCoroTask>
#include <QWidget>

class WelcomePageState;
struct WelcomePageTestAccess;

// The first screen of a user without a session: sign in, create an account, skip to the home
// screen without a session, or open the store page of the point-of-sale app. Its row of
// identity-provider buttons is offered only where the platform has those sign-ins (not on the
// desktop).
class WelcomePage : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomePage(QWidget *parent = nullptr);
    ~WelcomePage() override;

protected:

private:
    friend class WelcomePageState;
    friend struct WelcomePageTestAccess;

    // The provider sign-in behind the row's buttons (tests reach it here, the row being hidden).
    QCoro::Task<void> loginSocial(LoginProvider provider);
    bool isLoading() const;

    WelcomePageState *_state = nullptr; // a child object: it dies with the page
};
