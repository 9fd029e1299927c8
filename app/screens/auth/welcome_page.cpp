/*
 * Builds the first screen of the sign-in flow and runs social sign-in from it. WelcomePage is a
 * thin shell: its constructor creates a WelcomePageState child, which builds the layered layout
 * and holds every control pointer and the loading flag. The card's buttons push the sign-in or
 * sign-up page, replace the stack with home, launch the point-of-sale app, or start a provider
 * login through WelcomePage::loginSocial. That login is a coroutine: it shows a spinner and fades
 * and disables the card's main controls while it waits. Then, if the page still exists, it goes
 * home on success or shows the error in a snack.
 */
#include "screens/auth/welcome_page.h"

#include "common/app_launchers.h"
#include "common/app_snack.h"
#include "localization/localization.h"
#include "screens/auth/auth_widgets.h"
#include "screens/auth/sign_in_page.h"
#include "screens/auth/sign_up_page.h"
#include "screens/auth/social_logos.h"
#include "services/social_auth_service.h"
#include "theme/vantry_theme.h"
#include "utils/extensions.h"

#include <engine/binding.h>
#include <toolkit/button.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/progress.h>

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;
using AuthUi::white;

namespace {

// Which identity-provider buttons the platform offers. The desktop has none of these sign-ins.
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
constexpr bool googleSignInAvailable = true;
constexpr bool facebookSignInAvailable = true;
#else
constexpr bool googleSignInAvailable = false;
constexpr bool facebookSignInAvailable = false;
#endif
#if defined(Q_OS_IOS)
constexpr bool appleSignInAvailable = true;
#else
constexpr bool appleSignInAvailable = false;
#endif

constexpr int cardMaxWidth = 440;
constexpr int logoHeight = 72;
constexpr qreal loadingCardOpacity = 0.4;

// The logo in a round translucent badge that glows in the primary colour.
class LogoBadge : public QWidget
{
public:
    // The badge is badgeSize plus a glow margin on each side, 124 + 2 × 26 = 176 pixels square.
    // The logo is centred once, here, because that fixed size never changes.
    explicit LogoBadge(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(u"welcomeLogoBadge"_s);
        setFixedSize(badgeSize + 2 * glow, badgeSize + 2 * glow);
        auto *logo = new AuthLogo(logoHeight, Qt::white, this);
        logo->setObjectName(u"welcomeLogo"_s);
        logo->resize(logo->sizeHint());
        logo->move((width() - logo->width()) / 2, (height() - logo->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Two layers: a radial halo that fills the whole widget, then a translucent disc with a
        // thin outline.
        const QPointF centre = QRectF(rect()).center();
        const qreal outer = width() / 2.0;
        const qreal edge = badgeSize / 2.0;
        QColor glowColor = ThemeExt::primary(this);
        QRadialGradient halo(centre, outer);
        glowColor.setAlphaF(0.30);
        halo.setColorAt(0, glowColor);
        glowColor.setAlphaF(0.42);
        // Stop positions are fractions of the outer radius, 88. The disc's edge sits at 62 / 88 ≈
        // 0.70, the fading band at (62 + 9.1) / 88 ≈ 0.81, and the halo is transparent at 1. Alpha
        // peaks at the disc's edge, so the glow is strongest around the rim.
        halo.setColorAt(edge / outer, glowColor);
        glowColor.setAlphaF(0.16);
        halo.setColorAt((edge + glow * 0.35) / outer, glowColor);
        glowColor.setAlphaF(0);
        halo.setColorAt(1, glowColor);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(centre, outer, outer);

        p.setBrush(white(0.10));
        p.setPen(QPen(white(0.22), 1));
        // Half a pixel in from the edge, so the 1-pixel pen falls wholly inside the disc.
        p.drawEllipse(centre, edge - 0.5, edge - 0.5);
    }

private:
    static constexpr int badgeSize = 124;
    static constexpr int glow = 26;
};

// The welcome card's two large buttons: sign in on the theme's primary colour fading to the right,
// and the point-of-sale app as a white outline.
tk::ButtonStyle signInStyle()
{
    tk::ButtonStyle style;
    style.height = 56;
    style.cornerRadius = 16;
    style.gradientFrom = tk::ColorRole::primary;
    style.gradientTo = tk::ColorRef(tk::ColorRole::primary).withOpacity(0.8);
    style.foreground = QColor(Qt::white);
    style.font = AuthUi::outfit(18, QFont::Bold);
    style.fullWidth = true;
    return style;
}

tk::ButtonStyle businessStyle()
{
    tk::ButtonStyle style;
    style.variant = tk::ButtonVariant::outlined;
    style.height = 56;
    style.cornerRadius = 16;
    style.iconName = u"business_center"_s;
    style.foreground = QColor(Qt::white);
    style.border = AuthUi::white(0.35);
    style.font = AuthUi::outfit(16, QFont::DemiBold);
    style.fullWidth = true;
    return style;
}

} // namespace

class WelcomePageState : public QObject
{
public:
    explicit WelcomePageState(WelcomePage *page);

    void build();
    // Shows the state of _isLoading: spinner, faded card and the four main controls.
    void setLoading(bool loading);

    QCoro::Task<void> _loginSocial(LoginProvider provider);
    QWidget *_buildSocialSquareButton(const QColor &background, QWidget *logo, std::function<void()> action);

    bool _isLoading = false;

private:
    QWidget *buildProviderRow();
    QWidget *buildSignUpLine();
    void skip();
    void openSignIn();
    void openSignUp();

    QString text(const char *key) const { return S::of(_page).get(QString::fromLatin1(key)); }

    WelcomePage *_page;
    AuthBackdrop *_backdrop = nullptr;
    tk::CircularProgress *_progress = nullptr;
    FrostedCard *_card = nullptr;
    tk::Button *_skip = nullptr;
    tk::Button *_signIn = nullptr;
    tk::Button *_business = nullptr;
    QPushButton *_signUp = nullptr;
};

WelcomePageState::WelcomePageState(WelcomePage *page) : QObject(page), _page(page) {}

void WelcomePageState::build()
{
    // The backdrop, the spinner and the scroll area all go into cell (0, 0), so they overlap and
    // each fills the page.
    auto *grid = new QGridLayout(_page);
    grid->setContentsMargins(0, 0, 0, 0);

    _backdrop = new AuthBackdrop(AuthUi::backgroundImage, 6, _page);
    _backdrop->setObjectName(u"welcomeBackground"_s);
    _backdrop->setOverlay(QColor(0, 0, 0, 153), QColor::fromRgba(0xD90F0926));
    grid->addWidget(_backdrop, 0, 0);

    _progress = new tk::CircularProgress(_page);
    _progress->setObjectName(u"welcomeProgress"_s);
    _progress->setColor(tk::ColorRole::primary);
    _progress->hide();
    grid->addWidget(_progress, 0, 0, Qt::AlignCenter);

    QScrollArea *scroll = AuthUi::transparentScrollArea(u"welcomeScroll"_s, _page);
    grid->addWidget(scroll, 0, 0);

    // The stretches before and after the card centre it vertically while the page is taller than
    // the card; otherwise the scroll area scrolls.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);

    _card = new FrostedCard(_backdrop);
    _card->setObjectName(u"welcomeCard"_s);
    _card->setMaximumWidth(cardMaxWidth);
    column->addWidget(_card, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);

    auto *card = new QVBoxLayout(_card);
    // The top margin is small because the Skip button sits at the card's top right.
    card->setContentsMargins(28, 14, 28, 32);
    card->setSpacing(0);

    _skip = new tk::Button(text("welcomeSkip"), tk::ButtonVariant::text);
    _skip->setObjectName(u"welcomeSkip"_s);
    _skip->setForeground(white(0.75));
    _skip->setFont(AuthUi::outfit(14, QFont::Medium));
    QObject::connect(_skip, &QPushButton::clicked, this, [this] { skip(); });
    card->addWidget(_skip, 0, Qt::AlignRight);
    card->addSpacing(2);

    card->addWidget(new LogoBadge, 0, Qt::AlignHCenter);
    card->addSpacing(14);

    auto *headline = new tk::Label(u"Business"_s, tk::TextRole::headlineLarge);
    headline->setObjectName(u"welcomeHeadline"_s);
    headline->setFamily(VantryTheme::fontFamily());
    headline->setPixelSize(32);
    headline->setWeight(QFont::ExtraBold);
    headline->setColor(QColor(Qt::white));
    headline->setAlignment(Qt::AlignCenter);
    card->addWidget(headline);
    card->addSpacing(6);

    auto *tagline = new tk::Label(text("welcomeTaglineBusiness"), tk::TextRole::bodyMedium);
    tagline->setObjectName(u"welcomeTagline"_s);
    tagline->setFamily(VantryTheme::fontFamily());
    tagline->setPixelSize(14);
    tagline->setColor(white(0.6));
    tagline->setAlignment(Qt::AlignCenter);
    tagline->setWordWrap(true);
    card->addWidget(tagline);
    card->addSpacing(36);

    _signIn = new tk::Button(text("signin"), signInStyle());
    _signIn->setObjectName(u"welcomeSignIn"_s);
    QObject::connect(_signIn, &QPushButton::clicked, this, [this] { openSignIn(); });
    card->addWidget(_signIn);
    card->addSpacing(16);

    // The row and its spacing are left out entirely when the platform offers no provider, so the
    // gap above the business button is not doubled.
    if (googleSignInAvailable || facebookSignInAvailable || appleSignInAvailable) {
        card->addWidget(buildProviderRow());
        card->addSpacing(16);
    }

    _business = new tk::Button(text("welcomeVantryBusiness"), businessStyle());
    _business->setObjectName(u"welcomeVantryBusiness"_s);
    QObject::connect(_business, &QPushButton::clicked, this, [] {
        // Started and left alone: nothing is shown whatever the launcher answers.
        engine::detach(AppLaunchers::launchVantryPos(), u"AppLaunchers.launchVantryPos"_s);
    });
    card->addWidget(_business);
    card->addSpacing(28);

    card->addWidget(buildSignUpLine(), 0, Qt::AlignHCenter);
}

QWidget *WelcomePageState::buildSignUpLine()
{
    auto *line = new QWidget;
    line->setObjectName(u"welcomeSignUpLine"_s);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    auto *question = new tk::Label(text("welcomeDontHaveAccount"), tk::TextRole::bodyMedium);
    question->setObjectName(u"welcomeDontHaveAccount"_s);
    question->setFamily(VantryTheme::fontFamily());
    question->setPixelSize(14);
    question->setColor(white(0.6));
    row->addWidget(question);

    _signUp = new QPushButton(text("signup"));
    _signUp->setObjectName(u"welcomeSignUp"_s);
    _signUp->setCursor(Qt::PointingHandCursor);
    _signUp->setFocusPolicy(Qt::TabFocus);
    _signUp->setAutoDefault(false);
    QFont font = AuthUi::outfit(14, QFont::Bold);
    font.setUnderline(true);
    _signUp->setFont(font);
    // A link, not a button: no box, and the same look while it ignores taps.
    _signUp->setStyleSheet(u"QPushButton { background: transparent; border: none; padding: 0; margin: 0;"
                           " min-height: 0; min-width: 0; color: white; }"
                           "QPushButton:disabled { color: white; }"_s);
    QObject::connect(_signUp, &QPushButton::clicked, this, [this] { openSignUp(); });
    row->addWidget(_signUp);
    return line;
}

QWidget *WelcomePageState::buildProviderRow()
{
    auto *rowWidget = new QWidget;
    rowWidget->setObjectName(u"welcomeProviderRow"_s);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The lambdas live in the buttons' connections. The guarded pointer lets a click find the page
    // gone and do nothing.
    QPointer<WelcomePage> page(_page);
    const auto start = [page](LoginProvider provider) {
        if (page)
            engine::detach(page->loginSocial(provider), u"WelcomePage._loginSocial"_s);
    };
    if (googleSignInAvailable) {
        QWidget *button = _buildSocialSquareButton(white(0.08), new GoogleLogo(24),
                                                   [start] { start(LoginProvider::google); });
        button->setObjectName(u"welcomeGoogle"_s);
        row->addWidget(button, 1);
    }
    if (facebookSignInAvailable) {
        // The 12-pixel gaps go only between buttons that exist, and each button gets stretch 1, so
        // the row splits evenly among them.
        if (googleSignInAvailable)
            row->addSpacing(12);
        QColor blue = QColor::fromRgba(0xFF1877F2);
        blue.setAlphaF(0.12);
        QWidget *button = _buildSocialSquareButton(blue, new FacebookLogo(26, Qt::white),
                                                   [start] { start(LoginProvider::facebook); });
        button->setObjectName(u"welcomeFacebook"_s);
        row->addWidget(button, 1);
    }
    if (appleSignInAvailable) {
        if (googleSignInAvailable || facebookSignInAvailable)
            row->addSpacing(12);
        QWidget *button = _buildSocialSquareButton(white(0.08), new AppleLogo(24, Qt::white),
                                                   [start] { start(LoginProvider::apple); });
        button->setObjectName(u"welcomeApple"_s);
        row->addWidget(button, 1);
    }
    return rowWidget;
}

QWidget *WelcomePageState::_buildSocialSquareButton(const QColor &background, QWidget *logo,
                                                    std::function<void()> action)
{
    auto *button = new QPushButton;
    button->setFixedHeight(56);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    // Style sheets take colours as text, with the alpha printed to three decimals, so an alphaF of
    // 0.12 becomes 0.120.
    const auto rgba = [](const QColor &c) {
        return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
    };
    button->setStyleSheet(u"QPushButton { background: %1; border: 1px solid %2; border-radius: 14px;"
                          " min-height: 0; min-width: 0; padding: 0; }"
                          "QPushButton:hover { border-color: %3; }"_s.arg(rgba(background), rgba(white(0.12)),
                                                                            rgba(white(0.25))));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    // Clicks on the logo pass through to the button underneath. The layout reparents the logo into
    // the button, which then owns it.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(logo, 0, Qt::AlignCenter);
    // The action is moved into the connection and runs on each click.
    QObject::connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

void WelcomePageState::setLoading(bool loading)
{
    // The flag is set first; WelcomePage::isLoading reads it.
    _isLoading = loading;
    _progress->setVisible(loading);
    if (loading) {
        // The card owns the effect. Installing another one or clearing it deletes the previous
        // effect, so repeated calls do not pile up effects.
        auto *fade = new QGraphicsOpacityEffect;
        fade->setOpacity(loadingCardOpacity);
        _card->setGraphicsEffect(fade);
    } else {
        _card->setGraphicsEffect(nullptr);
    }
    // The braced list needs a common element type, hence the casts.
    for (QWidget *control : {static_cast<QWidget *>(_skip), static_cast<QWidget *>(_signIn),
                             static_cast<QWidget *>(_business), static_cast<QWidget *>(_signUp)})
        control->setEnabled(!loading);
}

void WelcomePageState::skip()
{
    // Each navigation does nothing when no navigator encloses the page.
    if (tk::Navigator *navigator = tk::Navigator::of(_page))
        navigator->pushReplacement(AuthUi::buildHomeRoute());
}

void WelcomePageState::openSignIn()
{
    if (tk::Navigator *navigator = tk::Navigator::of(_page))
        navigator->push(new SignInPage);
}

void WelcomePageState::openSignUp()
{
    if (tk::Navigator *navigator = tk::Navigator::of(_page))
        navigator->push(new SignUpPage);
}

QCoro::Task<void> WelcomePageState::_loginSocial(LoginProvider provider)
{
    // The state dies with the page: after a wait only the guarded pointer may be touched first.
    QPointer<WelcomePage> page(_page);
    // Loading starts before the first wait, so the card stays faded and disabled for the whole
    // provider sign-in.
    setLoading(true);
    LoginResult result;
    switch (provider) {
    case LoginProvider::google: result = co_await SocialAuthService::signInWithGoogle(); break;
    case LoginProvider::apple: result = co_await SocialAuthService::signInWithApple(); break;
    // Any provider other than Google and Apple takes the Facebook path.
    default: result = co_await SocialAuthService::signInWithFacebook(); break;
    }
    // If the page was destroyed during the wait, this state went with it, so nothing else is
    // touched.
    if (!AuthUi::isMounted(page))
        co_return;
    // Loading ends before either outcome, so the controls work again if the user stays on this
    // page.
    setLoading(false);
    if (result.success) {
        AuthUi::showHomeAsOnlyRoute(page);
        co_return;
    }
    // A message of exactly "Cancelled" counts as the user backing out: no snack and no log.
    if (result.message == u"Cancelled")
        co_return;
    showAppSnack(page, result.message);
    // Every other failure is shown to the user and written to the debug log.
    qDebug().noquote() << u"Social login failed: "_s + result.message;
}

WelcomePage::WelcomePage(QWidget *parent) : QWidget(parent)
{
    // The state is a QObject child and is deleted with the page. It must exist before build, which
    // stores every control pointer in it.
    _state = new WelcomePageState(this);
    setObjectName(u"welcomePage"_s);
    _state->build();
}

// The state goes with the page's children, so nothing has to be freed here.
WelcomePage::~WelcomePage() = default;

QCoro::Task<void> WelcomePage::loginSocial(LoginProvider provider)
{
    // Returns the coroutine's task for the caller to await or detach, as the provider row does.
    return _state->_loginSocial(provider);
}

bool WelcomePage::isLoading() const
{
    return _state->_isLoading;
}
