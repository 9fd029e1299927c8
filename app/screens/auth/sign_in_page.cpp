/*
 * Builds the dark sign-in screen and runs the login attempt. SignInPage makes a SignInPageState as
 * its child, which lays out the app bar and a scrolling column with the logo, two fields and the
 * login button, and which holds the fields and the loading flag. A click on the button starts
 * _login: it checks the input and awaits AuthApiService::login. Then it either makes home the only
 * route or shows the result's message.
 */
#include "screens/auth/sign_in_page.h"

#include "common/app_snack.h"
#include "localization/localization.h"
#include "screens/auth/auth_widgets.h"
#include "services/auth_api_service.h"

#include <engine/binding.h>
#include <toolkit/app_bar.h>
#include <toolkit/button.h>
#include <toolkit/icon.h>
#include <toolkit/navigator.h>

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int columnMaxWidth = 480;
constexpr int fieldHeight = 56;
constexpr int iconCellWidth = 56;
// iconCellWidth sizes both the grey cell that FieldBox paints and the icon view laid over it in
// _buildAuthField, so the two line up.
constexpr qreal fieldRadius = 12;

// A white input box with a grey cell for the icon at its start.
class FieldBox : public QWidget
{
public:
    explicit FieldBox(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(fieldHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), fieldRadius, fieldRadius);
        p.fillPath(box, Qt::white);
        // The grey cell is clipped to the rounded box so it follows the box's left corners; save
        // and restore drop the clip again before the painter ends.
        p.save();
        p.setClipPath(box);
        p.fillRect(QRect(0, 0, iconCellWidth, height()), QColor::fromRgba(0xFFEDEDF1));
        p.restore();
    }
};

} // namespace

class SignInPageState : public QObject
{
public:
    explicit SignInPageState(SignInPage *page);

    void build();
    void setLoading(bool loading);

    QCoro::Task<void> _login();
    void _onLoginSuccess();
    QWidget *_buildAuthField(QLineEdit *controller, const QString &hint, const QString &icon, bool isPassword = false);

    QLineEdit *_usernameController;
    QLineEdit *_passwordController;
    bool _isLoading = false;

private:
    QString text(const char *key) const { return S::of(_page).get(QString::fromLatin1(key)); }

    SignInPage *_page;
    tk::Button *_loginButton = nullptr;
};

// The fields are made here with the page as parent, so they exist before build() and live as long
// as the page; build() moves them into the field rows.
SignInPageState::SignInPageState(SignInPage *page)
    : QObject(page), _usernameController(new QLineEdit(page)), _passwordController(new QLineEdit(page)), _page(page)
{
    _usernameController->setObjectName(u"signInUsername"_s);
    _passwordController->setObjectName(u"signInPassword"_s);
}

void SignInPageState::build()
{
    auto *layout = new QVBoxLayout(_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new tk::AppBar;
    bar->setObjectName(u"signInAppBar"_s);
    bar->setAutomaticBack(false);
    bar->setBackground(QColor(Qt::transparent));
    bar->setForeground(QColor(Qt::white));
    QPointer<SignInPage> page(_page);
    tk::IconButton *close = bar->setLeadingIcon(u"close"_s, [page] {
        // Stays usable during an attempt; its outcome is then dropped.
        if (tk::Navigator *navigator = page ? tk::Navigator::of(page) : nullptr)
            navigator->popRouteOf(page);
    }, QCoreApplication::translate("QPlatformTheme", "Close"));
    close->setObjectName(u"signInClose"_s);
    close->setIconColor(QColor(Qt::white));
    layout->addWidget(bar);

    // Made without a parent: adding it to the layout makes it the page's child, and the stretch of
    // 1 gives it all the height below the bar.
    QScrollArea *scroll = AuthUi::transparentScrollArea(u"signInScroll"_s, nullptr);
    layout->addWidget(scroll, 1);

    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(24, 8, 24, 40);
    // The stretches above and below centre the column vertically while it is shorter than the
    // view.
    outer->addStretch(1);
    auto *column = new AuthColumn;
    column->setObjectName(u"signInColumn"_s);
    column->setMaximumWidth(columnMaxWidth);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    scroll->setWidget(content);

    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);

    auto *logo = new AuthLogo(60);
    logo->setObjectName(u"signInLogo"_s);
    items->addWidget(logo, 0, Qt::AlignHCenter);
    items->addSpacing(40);
    items->addWidget(_buildAuthField(_usernameController, text("authUsername"), u"person"_s));
    items->addSpacing(16);
    items->addWidget(_buildAuthField(_passwordController, text("authPassword"), u"lock"_s, true));
    items->addSpacing(32);

    _loginButton = new tk::Button(text("authLogin"), AuthUi::primaryActionStyle());
    _loginButton->setObjectName(u"signInLogin"_s);
    // Connected with the state as context, so the connection ends with the state; the task that
    // _login returns is handed to engine::detach under a name, not awaited here.
    QObject::connect(_loginButton, &QPushButton::clicked, this,
                     [this] { engine::detach(_login(), u"SignInPage._login"_s); });
    items->addWidget(_loginButton);

    QWidget::setTabOrder(_usernameController, _passwordController);
    QWidget::setTabOrder(_passwordController, _loginButton);
    // The keyboard starts in the first field.
    tk::Navigator::setFirstFocus(_page, _usernameController);
}

QWidget *SignInPageState::_buildAuthField(QLineEdit *controller, const QString &hint, const QString &icon,
                                          bool isPassword)
{
    auto *box = new FieldBox;
    box->setObjectName(controller->objectName() + u"Row"_s);
    auto *row = new QHBoxLayout(box);
    // No left margin, so the fixed-width icon view starts at the box's edge, over the grey cell.
    row->setContentsMargins(0, 0, 16, 0);
    row->setSpacing(14);
    auto *iconView = new tk::IconView(icon, 22);
    iconView->setColor(QColor::fromRgba(0xFF6E6E7E));
    iconView->setFixedWidth(iconCellWidth);
    row->addWidget(iconView);
    AuthUi::setUpEditor(controller, hint, isPassword, QColor::fromRgba(0xFF1C1B24), QColor::fromRgba(0xFF8E8E9A));
    row->addWidget(controller, 1);
    return box;
}

void SignInPageState::setLoading(bool loading)
{
    _isLoading = loading;
    // A disabled button emits no clicked, so no second attempt starts while one is waiting.
    _loginButton->setEnabled(!loading);
    _loginButton->setLoading(loading);
}

QCoro::Task<void> SignInPageState::_login()
{
    // The user name is trimmed, but the password is taken as typed: spaces in it count.
    const QString username = _usernameController->text().trimmed();
    const QString password = _passwordController->text();
    if (username.isEmpty() || password.isEmpty()) {
        showAppSnack(_page, text("authEnterUsernamePassword"));
        co_return;
    }

    // The state dies with the page: after the wait only the guarded pointer may be touched first.
    QPointer<SignInPage> page(_page);
    setLoading(true);
    LoginCredentials credentials;
    credentials.password = password;
    credentials.username = username;
    const LoginResult result = co_await AuthApiService::login(LoginProvider::custom, std::move(credentials));
    if (!AuthUi::isMounted(page))
        co_return;
    // The button comes back in both outcomes, before success navigates away or failure shows its
    // message with the fields left as they are.
    setLoading(false);
    if (result.success) {
        _onLoginSuccess();
        co_return;
    }
    qDebug().noquote() << result.message;
    showAppSnack(page, result.message);
}

void SignInPageState::_onLoginSuccess()
{
    // Navigates only while the page is still shown.
    if (AuthUi::isMounted(_page))
        AuthUi::showHomeAsOnlyRoute(_page);
}

SignInPage::SignInPage(QWidget *parent) : QWidget(parent)
{
    // build() runs from the constructor, so the page is complete as soon as it exists.
    _state = new SignInPageState(this);
    setObjectName(u"signInPage"_s);
    _state->build();
}

SignInPage::~SignInPage() = default;

void SignInPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The dark fill under the transparent app bar and scroll area.
    p.fillRect(rect(), QColor::fromRgba(backgroundColor));
}
