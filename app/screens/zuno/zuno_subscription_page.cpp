/*
 * Lets the merchant choose a purchasable storage plan and buy it, or restore earlier purchases,
 * through IAPService. ZunoSubscriptionPageState builds the widgets once and keeps pointers to
 * them. rebuild() then restyles them all from four fields: the current plan, the selected plan,
 * whether products are loading, and whether a store operation is busy. start() replaces the
 * store's global error handler, builds the page and loads products after the first frame.
 * Purchases and restores set _busy. A store error clears it, and a restore clears it 3 s after
 * returning.
 */
#include "screens/zuno/zuno_subscription_page.h"

#include "common/app_snack.h"
#include "localization/localization.h"
#include "screens/zuno/zuno_connect_tab_widgets.h"
#include "services/iap_service.h"
#include "services/zuno_service.h"
#include "theme/vantry_theme.h"
#include "utils/extensions.h"

#include <engine/binding.h>
#include <toolkit/app_bar.h>
#include <toolkit/button.h>
#include <toolkit/card.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/progress.h>
#include <toolkit/scaffold.h>
#include <toolkit/scroll_page.h>
#include <toolkit/theme.h>

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace ZunoConnectUi;

namespace {

// The two bullets shown under the selected plan.
QStringList bulletKeys(ZunoStoragePlan plan)
{
    // Only the three paid plans have bullets. Free, and any value not listed, gets an empty list,
    // so its row gets no bullet lines.
    switch (plan) {
    case ZunoStoragePlan::startup: return {u"zunoPlanStartupB1"_s, u"zunoPlanStartupB2"_s};
    case ZunoStoragePlan::retail: return {u"zunoPlanRetailB1"_s, u"zunoPlanRetailB2"_s};
    case ZunoStoragePlan::brand: return {u"zunoPlanBrandB1"_s, u"zunoPlanBrandB2"_s};
    case ZunoStoragePlan::free: break;
    }
    return {};
}

// The first purchasable plan after current in the plan order, else the last purchasable one.
ZunoStoragePlan nextPlan(ZunoStoragePlan current)
{
    // The comparison uses the enum's integer values, so "after" means a larger value. When no
    // purchasable plan has a larger value, the last one in the list is returned. An empty list
    // yields brand.
    const QList<ZunoStoragePlan> plans = ZunoStoragePlans::purchasable();
    for (ZunoStoragePlan plan : plans) {
        if (int(plan) > int(current))
            return plan;
    }
    return plans.isEmpty() ? ZunoStoragePlan::brand : plans.last();
}

// For the controls' object names.
QString planName(ZunoStoragePlan plan)
{
    // Free and any unlisted value both give "free".
    switch (plan) {
    case ZunoStoragePlan::startup: return u"startup"_s;
    case ZunoStoragePlan::retail: return u"retail"_s;
    case ZunoStoragePlan::brand: return u"brand"_s;
    case ZunoStoragePlan::free: break;
    }
    return u"free"_s;
}

} // namespace

// Owned by the page as a QObject child, so it is deleted with it. Its public fields are also read
// by the store error handler set in _wireCallbacks.
class ZunoSubscriptionPageState : public QObject
{
public:
    ZunoSubscriptionPageState(ZunoSubscriptionPage *page, const QString &currentPlanCode);

    ZunoStoragePlan _current;
    // Starts at nextPlan(_current), so the page opens with the next plan up preselected.
    ZunoStoragePlan _selected;
    bool _loadingProducts = true;
    // True while a purchase or restore runs. rebuild() then disables the row taps, the buy button
    // and the restore button.
    bool _busy = false;

    void start();
    void _wireCallbacks();
    QCoro::Task<void> _loadProducts();
    void build();
    void rebuild();
    QWidget *_planCard();
    QWidget *_planRow(ZunoStoragePlan plan);
    QWidget *_includedCard();
    QWidget *_restoreRow();
    QCoro::Task<void> _buy();
    QCoro::Task<void> _restore();
    void onStoreError(const QString &message);

private:
    // Widgets of one plan row, kept so that rebuild() can restyle them without recreating them.
    struct Row
    {
        ZunoStoragePlan plan;
        tk::Card *card = nullptr;
        tk::IconView *radio = nullptr;
        tk::Label *title = nullptr;
        tk::Label *badge = nullptr;
        tk::Label *subtitle = nullptr;
        QWidget *bullets = nullptr;
        QList<tk::Label *> bulletLabels;
        tk::Label *price = nullptr;
    };

    QString _t(const QString &key) const { return S::of(_page).get(key); }
    bool dark() const { return tk::Theme::of(_page).isDark(); }
    void select(ZunoStoragePlan plan);

    ZunoSubscriptionPage *_page;
    tk::AppBar *_appBar = nullptr;
    tk::Label *_intro = nullptr;
    QList<tk::Card *> _cards;
    tk::Label *_cloudTitle = nullptr;
    tk::CircularProgress *_productsRing = nullptr;
    tk::Label *_noProducts = nullptr;
    QList<Row> _rows;
    tk::Button *_buyButton = nullptr;
    tk::Label *_includedTitle = nullptr;
    QList<tk::Label *> _included;
    tk::Label *_alreadySubscribed = nullptr;
    tk::Button *_restoreButton = nullptr;
};

// _selected's initializer reads _current, which works because _current is declared first in the
// class.
ZunoSubscriptionPageState::ZunoSubscriptionPageState(ZunoSubscriptionPage *page, const QString &currentPlanCode)
    : QObject(page), _current(ZunoStoragePlans::fromCode(currentPlanCode)), _selected(nextPlan(_current)), _page(page)
{
}

void ZunoSubscriptionPageState::start()
{
    // The handler is replaced before anything can start a purchase, so an early store error
    // already reaches this page.
    _wireCallbacks();
    build();
    // After the first frame, so that the ring shows while the store starts up.
    QTimer::singleShot(0, this, [this] { engine::detach(_loadProducts(), u"ZunoSubscriptionPage._loadProducts"_s); });
}

void ZunoSubscriptionPageState::_wireCallbacks()
{
    // While the page is shown its handler replaces the dashboard's; the dashboard puts its own
    // back when the page has closed. A message that arrives after that shows nothing here.
    QPointer<ZunoSubscriptionPage> page(_page);
    // The capture is a QPointer, so a message arriving after the page was deleted or hidden is
    // dropped instead of reaching a dead state.
    IAPService::instance().onError = [page](const QString &message) {
        if (isShown(page))
            page->_state->onStoreError(message);
    };
}

void ZunoSubscriptionPageState::onStoreError(const QString &message)
{
    // This is the path that ends a failed purchase's busy state: the buttons come back before the
    // red snack shows the store's message.
    _busy = false;
    rebuild();
    AppSnackOptions options;
    options.background = VantryTheme::errorRed();
    showAppSnack(_page, message, options);
}

QCoro::Task<void> ZunoSubscriptionPageState::_loadProducts()
{
    // Captured before the await, because the page can close while the store starts up.
    QPointer<ZunoSubscriptionPage> page(_page);
    co_await IAPService::instance().init();
    if (!isShown(page))
        co_return;
    // Hides the ring and shows the no-products line in its place.
    _loadingProducts = false;
    rebuild();
}

void ZunoSubscriptionPageState::build()
{
    // The page's own layout holds the scaffold with zero margins, so the scaffold fills the page.
    auto *layout = new QVBoxLayout(_page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new tk::Scaffold;
    scaffold->setObjectName(u"zunoSubscriptionScaffold"_s);
    scaffold->setBackground(tk::ColorRole::background);
    layout->addWidget(scaffold);

    _appBar = new tk::AppBar;
    _appBar->setObjectName(u"zunoSubscriptionAppBar"_s);
    _appBar->titleLabel()->setWeight(QFont::Bold);
    _appBar->setBackground(tk::ColorRole::surface);
    _appBar->setElevation(0);
    scaffold->setAppBar(_appBar);

    auto *scroll = new tk::ScrollPage;
    scroll->setObjectName(u"zunoSubscriptionScroll"_s);
    scroll->setPadding(16, 16, 16, 24);
    scroll->setMaxContentWidth(640);
    QVBoxLayout *column = scroll->contentLayout();
    column->setSpacing(16);
    _intro = text(u"zunoStoragePlanIntro"_s, 14, QFont::Normal);
    column->addWidget(_intro);
    column->addWidget(_planCard());
    column->addWidget(_includedCard());
    column->addWidget(_restoreRow());
    column->addStretch(1);
    scaffold->setBody(scroll);

    // Registers rebuild() to run again on the changes that helper watches, then draws once now so
    // the first frame already has texts and colours.
    rebuildOnChange(_page, this, [this] { rebuild(); });
    rebuild();
}

QWidget *ZunoSubscriptionPageState::_planCard()
{
    auto *card = new tk::Card;
    card->setObjectName(u"zunoPlanCard"_s);
    card->setRadius(16);
    // Kept in _cards so that rebuild() gives it the theme's card colour and frame.
    _cards.append(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 18, 16, 16);
    column->setSpacing(12);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto *cloud = new tk::IconView(u"cloud"_s, 24);
    cloud->setColor(tk::ColorRole::primary);
    heading->addWidget(cloud);
    _cloudTitle = text(u"zunoCloudDrive"_s, 17, QFont::Bold);
    heading->addWidget(_cloudTitle, 1);
    _productsRing = new tk::CircularProgress;
    _productsRing->setObjectName(u"zunoProductsProgress"_s);
    _productsRing->setDiameter(18);
    _productsRing->setStrokeWidth(2);
    heading->addWidget(_productsRing);
    column->addLayout(heading);

    _noProducts = text(u"zunoNoProducts"_s, 12, QFont::Normal);
    column->addWidget(_noProducts);

    // One row per purchasable plan, in the order ZunoStoragePlans::purchasable() gives them.
    for (ZunoStoragePlan plan : ZunoStoragePlans::purchasable())
        column->addWidget(_planRow(plan));

    _buyButton = new tk::Button({}, tk::ButtonVariant::filled);
    _buyButton->setObjectName(u"zunoBuyPlan"_s);
    _buyButton->setFullWidth(true);
    _buyButton->setButtonHeight(48);
    _buyButton->setCornerRadius(12);
    _buyButton->setForeground(QColor(Qt::white));
    // White also while the button is off during a purchase.
    _buyButton->setProgressColor(QColor(Qt::white));
    // The handler checks busy and current again, so a click that reaches it while the button
    // should be off starts nothing.
    QObject::connect(_buyButton, &QPushButton::clicked, this, [this] {
        if (!_busy && _selected != _current)
            engine::detach(_buy(), u"ZunoSubscriptionPage._buy"_s);
    });
    column->addSpacing(4);
    column->addWidget(_buyButton);
    return card;
}

QWidget *ZunoSubscriptionPageState::_planRow(ZunoStoragePlan plan)
{
    Row row;
    row.plan = plan;
    row.card = new tk::Card;
    row.card->setObjectName(u"zunoPlanRow:"_s + planName(plan));
    row.card->setRadius(14);
    row.card->setClickable(true);
    // The plan is captured by value. A tap selects it, and select() ignores taps while busy.
    QObject::connect(row.card, &tk::Card::clicked, this, [this, plan] { select(plan); });

    auto *layout = new QHBoxLayout(row.card);
    layout->setContentsMargins(14, 14, 16, 14);
    layout->setSpacing(12);
    row.radio = new tk::IconView(u"radio_button_unchecked"_s, 22);
    row.radio->setObjectName(u"zunoPlanRadio:"_s + planName(plan));
    layout->addWidget(row.radio, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    row.title = text(u"zunoPlanTitle:"_s + planName(plan), 16, QFont::Bold);
    row.title->setWordWrap(false);
    titleRow->addWidget(row.title);
    row.badge = text(u"zunoPlanBadge:"_s + planName(plan), 10, QFont::Bold);
    row.badge->setWordWrap(false);
    row.badge->setContentsMargins(8, 2, 8, 2);
    row.badge->setColor(VantryTheme::successGreen());
    row.badge->setStyleSheet(u"background: rgba(22, 163, 74, 36); border-radius: 8px;"_s);
    titleRow->addWidget(row.badge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    row.subtitle = text(u"zunoPlanSubtitle:"_s + planName(plan), 13, QFont::Normal);
    texts->addWidget(row.subtitle);

    row.bullets = new QWidget;
    row.bullets->setObjectName(u"zunoPlanBullets:"_s + planName(plan));
    auto *bullets = new QVBoxLayout(row.bullets);
    bullets->setContentsMargins(0, 6, 0, 0);
    bullets->setSpacing(4);
    // One line per bullet key, so free gets none. The label texts are set by rebuild(), which
    // reads the same keys by index.
    for (int i = 0; i < bulletKeys(plan).size(); ++i) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *check = new tk::IconView(u"check"_s, 16);
        check->setColor(tk::ColorRole::primary);
        line->addWidget(check, 0, Qt::AlignTop);
        tk::Label *label = text(u"zunoPlanBullet"_s, 13, QFont::Normal);
        line->addWidget(label, 1);
        bullets->addLayout(line);
        row.bulletLabels.append(label);
    }
    texts->addWidget(row.bullets);
    layout->addLayout(texts, 1);

    row.price = text(u"zunoPlanPrice:"_s + planName(plan), 15, QFont::Bold);
    row.price->setWordWrap(false);
    row.price->setColor(tk::ColorRole::primary);
    layout->addWidget(row.price, 0, Qt::AlignTop);

    // The Row is copied into _rows. Its widget pointers stay valid because the widgets live in the
    // card's layout.
    _rows.append(row);
    return row.card;
}

QWidget *ZunoSubscriptionPageState::_includedCard()
{
    auto *card = new tk::Card;
    card->setObjectName(u"zunoIncludedCard"_s);
    card->setRadius(16);
    _cards.append(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 18, 16, 18);
    column->setSpacing(10);
    _includedTitle = text(u"zunoIncludedTitle"_s, 15, QFont::Bold);
    column->addWidget(_includedTitle);
    // Three fixed lines with keys zunoIncludedB1 to zunoIncludedB3. rebuild() re-reads them by the
    // same index plus one.
    for (int i = 0; i < 3; ++i) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *tick = new tk::IconView(u"check_circle"_s, 18);
        tick->setColor(VantryTheme::successGreen());
        line->addWidget(tick, 0, Qt::AlignTop);
        tk::Label *label = text(u"zunoIncludedB"_s + QString::number(i + 1), 14, QFont::Normal);
        line->addWidget(label, 1);
        column->addLayout(line);
        _included.append(label);
    }
    return card;
}

QWidget *ZunoSubscriptionPageState::_restoreRow()
{
    auto *row = new QWidget;
    row->setObjectName(u"zunoRestoreRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(8);
    _alreadySubscribed = text(u"zunoAlreadySubscribed"_s, 13, QFont::Normal);
    layout->addWidget(_alreadySubscribed, 1);
    _restoreButton = new tk::Button({}, tk::ButtonVariant::text);
    _restoreButton->setObjectName(u"zunoRestorePurchases"_s);
    QObject::connect(_restoreButton, &QPushButton::clicked, this, [this] {
        if (!_busy)
            engine::detach(_restore(), u"ZunoSubscriptionPage._restore"_s);
    });
    layout->addWidget(_restoreButton, 0, Qt::AlignVCenter);
    return row;
}

void ZunoSubscriptionPageState::select(ZunoStoragePlan plan)
{
    // Ignored while busy, and for the plan already selected, so there is no needless rebuild.
    if (_busy || plan == _selected)
        return;
    _selected = plan;
    rebuild();
}

// Called after every change of the fields and on the watched changes. It only sets texts, colours,
// visibility and enabled states, so it can run any number of times.
void ZunoSubscriptionPageState::rebuild()
{
    const bool isDark = dark();
    const QColor primary = ThemeExt::primary(_page);
    const QColor cardColor = QColor::fromRgba(isDark ? 0xFF1E1E1E : 0xFFFFFFFF);
    const QColor frame = QColor::fromRgba(isDark ? 0xFF34343A : 0xFFE5E7EB);

    _appBar->setTitle(_t(u"zunoStoragePlan"_s));
    _intro->setText(_t(u"zunoStoragePlanIntro"_s));
    _intro->setColor(grey(isDark));
    for (tk::Card *card : std::as_const(_cards)) {
        card->setColor(cardColor);
        card->setBorder(frame, 1);
    }

    _cloudTitle->setText(_t(u"zunoCloudDrive"_s));
    _productsRing->setVisible(_loadingProducts);
    _noProducts->setText(_t(u"zunoNoProducts"_s));
    _noProducts->setColor(grey(isDark));
    _noProducts->setVisible(!_loadingProducts);

    for (Row &row : _rows) {
        const bool selected = row.plan == _selected;
        row.card->setClickable(!_busy);
        // The selected card is tinted by blending primary into the card colour: 12 % in the dark
        // theme, 6 % in the light one.
        row.card->setColor(selected ? tk::blend(cardColor, primary, isDark ? 0.12 : 0.06) : cardColor);
        row.card->setBorder(selected ? primary : frame, selected ? 2 : 1);
        row.card->setAccessibleName(ZunoStoragePlans::title(row.plan));
        row.card->setChoice(true, selected);
        row.radio->setName(selected ? u"radio_button_checked"_s : u"radio_button_unchecked"_s);
        row.radio->setColor(selected ? tk::ColorRef(primary) : tk::ColorRef(grey(isDark)));
        row.title->setText(ZunoStoragePlans::title(row.plan));
        row.badge->setText(_t(u"zunoActive"_s));
        // The "active" badge marks the plan the merchant already has, whichever plan is selected.
        row.badge->setVisible(row.plan == _current);
        row.subtitle->setText(ZunoStoragePlans::storageLabel(row.plan) + u" · "_s
                              + _t(ZunoStoragePlans::summaryKey(row.plan)));
        row.subtitle->setColor(grey(isDark));
        const QStringList keys = bulletKeys(row.plan);
        // Bounded by both sizes, so a row with fewer labels than keys, or the reverse, is never
        // indexed past its end.
        for (int i = 0; i < row.bulletLabels.size() && i < keys.size(); ++i)
            row.bulletLabels[i]->setText(_t(keys[i]));
        row.bullets->setVisible(selected);
        row.price->setText(IAPService::instance().priceFor(row.plan) + u"/mo"_s);
    }

    const bool isCurrent = _selected == _current;
    // When the selection is the current plan, the button reads the current-plan text and stays
    // disabled. Otherwise the key's {plan} placeholder is replaced by the selected plan's title.
    _buyButton->setText(isCurrent ? _t(u"zunoCurrentPlan"_s)
                                  : _t(u"zunoSubscribeTo"_s).replace(u"{plan}"_s, ZunoStoragePlans::title(_selected)));
    _buyButton->setBackground(primary);
    _buyButton->setEnabled(!_busy && !isCurrent);
    _buyButton->setLoading(_busy);

    _includedTitle->setText(_t(u"zunoIncludedTitle"_s));
    for (int i = 0; i < _included.size(); ++i)
        _included[i]->setText(_t(u"zunoIncludedB"_s + QString::number(i + 1)));
    _alreadySubscribed->setText(_t(u"zunoAlreadySubscribed"_s));
    _alreadySubscribed->setColor(grey(isDark));
    _restoreButton->setText(_t(u"zunoRestorePurchases"_s));
    _restoreButton->setForeground(tk::ColorRole::primary);
    _restoreButton->setEnabled(!_busy);
}

QCoro::Task<void> ZunoSubscriptionPageState::_buy()
{
    // Set and drawn before the await, so the button shows its progress state while the store's
    // purchase runs.
    _busy = true;
    rebuild();
    // Only the store's error handler makes the page idle again.
    co_await IAPService::instance().buyPlan(_selected);
}

QCoro::Task<void> ZunoSubscriptionPageState::_restore()
{
    // The page can close during either await; each is followed by a check before the state is
    // touched.
    QPointer<ZunoSubscriptionPage> page(_page);
    _busy = true;
    rebuild();
    co_await IAPService::instance().restorePurchases();
    if (!isShown(page))
        co_return;
    // The page stays busy for a further 3 s after restorePurchases returns before the buttons come
    // back.
    co_await QCoro::sleepFor(3s);
    if (!isShown(page))
        co_return;
    _busy = false;
    rebuild();
}

ZunoSubscriptionPage::ZunoSubscriptionPage(QString currentPlanCode, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"zunoSubscriptionPage"_s);
    // Parented to the page, so the default destructor needs no delete; start() builds the page
    // right away.
    _state = new ZunoSubscriptionPageState(this, currentPlanCode);
    _state->start();
}

ZunoSubscriptionPage::~ZunoSubscriptionPage() = default;
