/*
 * Builds the sign-up screen and runs the registration attempt. One grid cell stacks a blurred
 * AuthBackdrop, a transparent scroll area whose content centres a FrostedCard, and a transparent
 * app bar. SignUpPageState builds all of it and holds the email, user name and password fields and
 * the loading flag. The create button starts _signUp, which checks all three fields and awaits
 * AuthApiService::registerUser. Then it makes home the only route or shows the result's message.
 */
#include "screens/auth/sign_up_page.h"

#include "common/app_snack.h"
#include "localization/localization.h"
#include "screens/auth/auth_widgets.h"
#include "services/auth_api_service.h"
#include "theme/vantry_theme.h"

#include <engine/binding.h>
#include <toolkit/app_bar.h>
#include <toolkit/button.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using AuthUi::white;

namespace {

constexpr int cardMaxWidth = 420;
constexpr int rowHeight = 56;
// The corner of FieldBlock, whose rows are rowHeight high each with one pixel between them.
constexpr qreal blockRadius = 16;

// The rounded dark block that holds the three input rows, with a hairline between rows.
class FieldBlock : public QWidget
{
public:
    explicit FieldBlock(QWidget *parent = nullptr) : QWidget(parent) {}

    void addDividerBelow(QWidget *row) { _rows.append(row); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath block;
        // Inset by half a pixel so the 1-pixel border falls on pixel centres and stays inside the
        // widget.
        block.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), blockRadius, blockRadius);
        p.fillPath(block, QColor(0x14, 0x12, 0x26, 110));
        p.setPen(QPen(white(0.12), 1));
        p.drawPath(block);
        // The dividers are drawn without antialiasing so each stays one sharp pixel.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (const QWidget *row : std::as_const(_rows)) {
            if (row) {
                // bottom() is top + height - 1, so +1 is the first pixel under the row, the gap
                // left by the layout's spacing of 1. A row at y 0 and 56 high has bottom 55; its
                // divider is at 56 and the next row starts at 57.
                const int y = row->geometry().bottom() + 1;
                // Starts 58 pixels in and runs to the right edge, so the icon side of the row has
                // no line.
                p.fillRect(QRect(58, y, width() - 58, 1), white(0.08));
            }
        }
    }

private:
    // Guarded pointers: a row that has been deleted is skipped when painting.
    QList<QPointer<QWidget>> _rows;
};

} // namespace

class SignUpPageState : public QObject
{
public:
    explicit SignUpPageState(SignUpPage *page);

    void build();
    void setLoading(bool loading);

    QCoro::Task<void> _signUp();
    QWidget *_buildSignUpField(QLineEdit *controller, const QString &hint, const QString &icon,
                               bool isPassword = false);

    QLineEdit *_emailController;
    QLineEdit *_usernameController;
    QLineEdit *_passwordController;
    bool _isLoading = false;

private:
    QString text(const char *key) const { return S::of(_page).get(QString::fromLatin1(key)); }
    tk::Label *cardText(const QString &text, const QString &name, int size, int weight, const QColor &color);

    SignUpPage *_page;
    tk::Button *_createButton = nullptr;
};

SignUpPageState::SignUpPageState(SignUpPage *page)
    : QObject(page)
    , _emailController(new QLineEdit(page))
    , _usernameController(new QLineEdit(page))
    , _passwordController(new QLineEdit(page))
    , _page(page)
{
    _emailController->setObjectName(u"signUpEmail"_s);
    _usernameController->setObjectName(u"signUpUsername"_s);
    _passwordController->setObjectName(u"signUpPassword"_s);
}

tk::Label *SignUpPageState::cardText(const QString &text, const QString &name, int size, int weight,
                                     const QColor &color)
{
    // Centred and word-wrapped, so text longer than the card breaks onto more lines.
    auto *label = new tk::Label(text, tk::TextRole::bodyMedium);
    label->setObjectName(name);
    label->setFamily(VantryTheme::fontFamily());
    label->setPixelSize(size);
    label->setWeight(weight);
    label->setColor(color);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

void SignUpPageState::build()
{
    auto *grid = new QGridLayout(_page);
    grid->setContentsMargins(0, 0, 0, 0);

    // Sigma 6 is in pixels of the image. The overlay is the same black at alpha 140 at both ends,
    // so it is one even tint.
    auto *backdrop = new AuthBackdrop(AuthUi::backgroundImage, 6, _page);
    backdrop->setObjectName(u"signUpBackground"_s);
    backdrop->setOverlay(QColor(0, 0, 0, 140), QColor(0, 0, 0, 140));
    // All three widgets share cell 0,0, and each becomes the page's child after the one before, so
    // the scroll area lies above the backdrop and the bar above both.
    grid->addWidget(backdrop, 0, 0);

    QScrollArea *scroll = AuthUi::transparentScrollArea(u"signUpScroll"_s, _page);
    grid->addWidget(scroll, 0, 0);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The top bar lies over the body: keep the card clear of it.
    column->setContentsMargins(24, 64, 24, 24);
    column->addStretch(1);
    auto *card = new FrostedCard(backdrop);
    card->setObjectName(u"signUpCard"_s);
    card->setMaximumWidth(cardMaxWidth);
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);

    auto *bar = new tk::AppBar;
    bar->setObjectName(u"signUpAppBar"_s);
    bar->setAutomaticBack(false);
    bar->setBackground(QColor(Qt::transparent));
    bar->setForeground(QColor(Qt::white));
    QPointer<SignUpPage> page(_page);
    tk::IconButton *close = bar->setLeadingIcon(u"close"_s, [page] {
        // Stays usable during an attempt; its outcome is then dropped.
        if (tk::Navigator *navigator = page ? tk::Navigator::of(page) : nullptr)
            navigator->popRouteOf(page);
    }, QCoreApplication::translate("QPlatformTheme", "Close"));
    close->setObjectName(u"signUpClose"_s);
    close->setIconColor(QColor(Qt::white));
    // Aligned to the top, so the bar keeps its own height and leaves the rest of the cell to the
    // scroll area beneath it.
    grid->addWidget(bar, 0, 0, Qt::AlignTop);

    auto *items = new QVBoxLayout(card);
    items->setContentsMargins(28, 30, 28, 30);
    items->setSpacing(0);

    auto *logo = new AuthLogo(56);
    logo->setObjectName(u"signUpLogo"_s);
    items->addWidget(logo, 0, Qt::AlignHCenter);
    items->addSpacing(14);
    items->addWidget(cardText(u"Business"_s, u"signUpHeadline"_s, 26, QFont::ExtraBold, Qt::white));
    items->addSpacing(4);
    items->addWidget(cardText(text("welcomeTaglineBusiness"), u"signUpTagline"_s, 13, QFont::Normal, white(0.6)));
    items->addSpacing(24);
    items->addWidget(cardText(text("authSignUpTitle"), u"signUpTitle"_s, 22, QFont::Bold, Qt::white));
    items->addSpacing(18);

    auto *block = new FieldBlock;
    block->setObjectName(u"signUpFields"_s);
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    // One pixel between rows: the gap where FieldBlock paints its dividers.
    rows->setSpacing(1);
    QWidget *email = _buildSignUpField(_emailController, text("authEmail"), u"mail"_s);
    QWidget *username = _buildSignUpField(_usernameController, text("authUsername"), u"person"_s);
    rows->addWidget(email);
    rows->addWidget(username);
    rows->addWidget(_buildSignUpField(_passwordController, text("authPassword"), u"lock"_s, true));
    // Only the first two rows get a divider; the block's border closes the last one.
    block->addDividerBelow(email);
    block->addDividerBelow(username);
    items->addWidget(block);
    items->addSpacing(24);

    _createButton = new tk::Button(text("authCreateAccount"), AuthUi::primaryActionStyle());
    _createButton->setObjectName(u"signUpCreateAccount"_s);
    QObject::connect(_createButton, &QPushButton::clicked, this,
                     [this] { engine::detach(_signUp(), u"SignUpPage._signUp"_s); });
    items->addWidget(_createButton);

    // The keyboard starts in the first field.
    tk::Navigator::setFirstFocus(_page, _emailController);
    // Tab runs email, user name, password, then the create button.
    QWidget::setTabOrder(_emailController, _usernameController);
    QWidget::setTabOrder(_usernameController, _passwordController);
    QWidget::setTabOrder(_passwordController, _createButton);
}

QWidget *SignUpPageState::_buildSignUpField(QLineEdit *controller, const QString &hint, const QString &icon,
                                            bool isPassword)
{
    auto *row = new QWidget;
    row->setObjectName(controller->objectName() + u"Row"_s);
    row->setFixedHeight(rowHeight);
    auto *layout = new QHBoxLayout(row);
    // The icon on its tinted background sits 10 pixels in, and the editor takes what is left of
    // the row after the spacing.
    layout->setContentsMargins(10, 0, 16, 0);
    layout->setSpacing(12);
    auto *iconView = new tk::IconView(icon, 20);
    iconView->setColor(QColor(Qt::white));
    iconView->setBackground(white(0.10), 36, 10);
    layout->addWidget(iconView);
    AuthUi::setUpEditor(controller, hint, isPassword, Qt::white, white(0.5));
    layout->addWidget(controller, 1);
    return row;
}

void SignUpPageState::setLoading(bool loading)
{
    _isLoading = loading;
    // Disabled while waiting, so another click starts no second registration.
    _createButton->setEnabled(!loading);
    _createButton->setLoading(loading);
}

QCoro::Task<void> SignUpPageState::_signUp()
{
    // Email and user name are trimmed; the password is kept exactly as typed.
    const QString email = _emailController->text().trimmed();
    const QString username = _usernameController->text().trimmed();
    const QString password = _passwordController->text();
    if (email.isEmpty() || username.isEmpty() || password.isEmpty()) {
        showAppSnack(_page, text("authFillAllFields"));
        co_return;
    }

    // The state dies with the page: after the wait only the guarded pointer may be touched first.
    QPointer<SignUpPage> page(_page);
    setLoading(true);
    const LoginResult result = co_await AuthApiService::registerUser(email, password, username);
    if (!AuthUi::isMounted(page))
        co_return;
    // The button comes back whatever the outcome; on failure the fields keep their text.
    setLoading(false);
    if (result.success) {
        AuthUi::showHomeAsOnlyRoute(page);
        co_return;
    }
    showAppSnack(page, result.message);
}

SignUpPage::SignUpPage(QWidget *parent) : QWidget(parent)
{
    // Named before the state exists; build() runs in the constructor, so the page is complete once
    // made.
    setObjectName(u"signUpPage"_s);
    _state = new SignUpPageState(this);
    _state->build();
}

SignUpPage::~SignUpPage() = default;

void SignUpPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The page's own fill, under the backdrop and everything over it.
    p.fillRect(rect(), QColor::fromRgba(backgroundColor));
}
