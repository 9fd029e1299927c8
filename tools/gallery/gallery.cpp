// A sample screen built from the toolkit, written out as PNG screenshots in a light and a
// dark theme: toolkit_gallery [output-dir] (default /tmp/toolkit-shots).

#include "toolkit/toolkit.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

tk::Theme lightTheme(const QString &family)
{
    // fromSeed fills every colour role, and the assignments below override only the main ones.
    // family is empty when main could not load the Outfit font.
    tk::Theme t = tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light);
    tk::ColorScheme &c = t.colorScheme;
    c.primary = QColor(0xFF1A1A2E);
    c.secondary = QColor(0xFF3EABDF);
    c.surface = Qt::white;
    c.onSurface = Qt::black;
    c.background = QColor(0xFFF8F9FA);
    c.onBackground = Qt::black;
    c.surfaceTint = Qt::transparent;
    t.textTheme = tk::TextTheme::material3().withFamily(family);
    t.appBar.background = QColor(0xFFF8F9FA);
    t.appBar.foreground = QColor(0xDD000000);
    // The app bar is drawn at elevation 0 in the same colour as the scaffold background.
    t.appBar.elevation = 0;
    t.appBar.surfaceTint = Qt::transparent;
    t.scaffoldBackground = QColor(0xFFF8F9FA);
    return t;
}

tk::Theme darkTheme(const QString &family)
{
    tk::Theme t = tk::Theme::fromSeed(QColor(0xFFFDA401), tk::Brightness::dark);
    tk::ColorScheme &c = t.colorScheme;
    c.primary = QColor(0xFFFDA401);
    c.secondary = QColor(0xFF333249);
    c.surface = QColor(0xFF121212);
    c.onSurface = QColor(0xFFE7E7EA);
    c.background = QColor(0xFF121212);
    c.onBackground = QColor(0xFFE7E7EA);
    c.surfaceTint = Qt::transparent;
    t.textTheme = tk::TextTheme::material3().withFamily(family);
    // Unlike the light theme, the dark one also sets the card colour and leaves the app bar's
    // surface tint to fromSeed.
    t.cardColor = QColor(0xFF242424);
    t.appBar.background = QColor(0xFF121212);
    t.appBar.foreground = QColor(0xFFE7E7EA);
    t.appBar.elevation = 0;
    t.scaffoldBackground = QColor(0xFF121212);
    return t;
}

tk::Label *sectionTitle(const QString &text)
{
    auto *l = new tk::Label(text, tk::TextRole::titleMedium);
    l->setColor(tk::ColorRole::primary);
    return l;
}

// The layout is installed on w, so each added widget becomes a child of w. The trailing stretch
// keeps the widgets at their natural width, packed to the left.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 8)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (QWidget *c : widgets)
        h->addWidget(c);
    h->addStretch(1);
    return w;
}

// The card takes the layout, and with it the layout's widgets, after its margins are set to 20 on
// every side.
tk::Card *cardWith(QLayout *layout)
{
    auto *card = new tk::Card;
    layout->setContentsMargins(20, 20, 20, 20);
    card->setLayout(layout);
    return card;
}

// The screen is returned without a parent; shoot hands it to the navigator. It shows each toolkit
// widget in a few states: an app bar, tabs, four cards in a scrolling page, a bottom navigation
// bar and a floating action button.
QWidget *buildScreen()
{
    auto *scaffold = new tk::Scaffold;
    auto *bar = new tk::AppBar(u"Cloud Drive"_s);
    bar->setLeadingIcon(u"menu"_s, {}, u"Menu"_s);
    bar->addActionIcon(u"swap_horiz"_s, u"Switch site"_s, {});
    bar->addActionIcon(u"refresh"_s, {}, {});
    scaffold->setAppBar(bar);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *tabs = new tk::TabBar;
    tabs->addTab(u"Files"_s, u"folder"_s);
    tabs->addTab(u"Shared"_s, u"folder_shared"_s);
    tabs->addTab(u"Activity"_s, u"history"_s);
    column->addWidget(tabs);

    auto *page = new tk::ScrollPage;
    // The window is 1000 wide, so content wider than 760 is limited to 760.
    page->setMaxContentWidth(760);
    page->setPadding(24, 20, 24, 96);
    QVBoxLayout *content = page->contentLayout();

    // Storage card.
    auto *storage = new QVBoxLayout;
    storage->setSpacing(12);
    auto *siteRow = new QHBoxLayout;
    auto *globe = new tk::IconView(u"language"_s, 22);
    globe->setColor(tk::ColorRole::primary);
    auto *site = new tk::Label(u"shop.example.com"_s, tk::TextRole::titleMedium);
    site->setWeight(QFont::DemiBold);
    siteRow->addWidget(globe);
    siteRow->addWidget(site, 1);
    auto *visit = new tk::Button(u"Visit site"_s, tk::ButtonVariant::text);
    visit->setIconName(u"open_in_new"_s);
    siteRow->addWidget(visit);
    storage->addLayout(siteRow);
    auto *barRow = new QHBoxLayout;
    auto *used = new tk::LinearProgress;
    // 0.42 is the share shown by the label beside the bar: 42.0 MB of 100.0 MB.
    used->setValue(0.42);
    used->setBarHeight(5);
    barRow->addWidget(used, 1);
    auto *usedText = new tk::Label(u"42.0 MB / 100.0 MB"_s, tk::TextRole::bodySmall);
    usedText->setColor(tk::ColorRole::onSurfaceVariant);
    barRow->addWidget(usedText);
    auto *badge = new tk::Label(u"FREE"_s, tk::TextRole::labelSmall);
    badge->setWeight(QFont::ExtraBold);
    badge->setColor(tk::ColorRole::primary);
    barRow->addWidget(badge);
    storage->addLayout(barRow);
    content->addWidget(cardWith(storage));

    // Form.
    content->addWidget(sectionTitle(u"Sign in"_s));
    auto *form = new QVBoxLayout;
    form->setSpacing(16);
    auto *user = new tk::TextField;
    user->setLabel(u"Username"_s);
    user->setPrefixIcon(u"person"_s);
    user->setText(u"merchant@example.com"_s);
    auto *password = new tk::TextField;
    password->setLabel(u"Password"_s);
    password->setPrefixIcon(u"lock"_s);
    password->setObscured(true);
    password->setText(u"secret-pass"_s);
    auto *folder = new tk::TextField;
    folder->setHint(u"Enter folder name"_s);
    // The error text and the ".env" value together show the field in its error state.
    folder->setErrorText(u"Names starting with a dot are reserved."_s);
    folder->setText(u".env"_s);
    auto *filled = new tk::TextField;
    filled->setVariant(tk::TextFieldVariant::filled);
    filled->setLabel(u"Search files"_s);
    filled->setSuffixIcon(u"search"_s);
    form->addWidget(user);
    form->addWidget(password);
    form->addWidget(folder);
    form->addWidget(filled);
    auto *login = new tk::Button(u"Login"_s);
    login->setButtonHeight(56);
    login->setFullWidth(true);
    form->addWidget(login);
    content->addWidget(cardWith(form));

    // Buttons and chips.
    content->addWidget(sectionTitle(u"Actions"_s));
    auto *actions = new QVBoxLayout;
    actions->setSpacing(16);
    auto *save = new tk::Button(u"Save Changes"_s);
    save->setIconName(u"save"_s);
    auto *tonal = new tk::Button(u"Copy path"_s, tk::ButtonVariant::tonal);
    tonal->setIconName(u"content_copy"_s);
    auto *outlined = new tk::Button(u"Open folder"_s, tk::ButtonVariant::outlined);
    auto *text = new tk::Button(u"Cancel"_s, tk::ButtonVariant::text);
    auto *busy = new tk::Button(u"Generate"_s);
    busy->setLoading(true);
    auto *disabled = new tk::Button(u"Disabled"_s);
    disabled->setEnabled(false);
    actions->addWidget(row({save, tonal, outlined, text}));
    actions->addWidget(row({busy, disabled}));
    auto *danger = new tk::Button(u"Disconnect Drive"_s);
    danger->setBackground(QColor(0xFFDC2626));
    danger->setForeground(QColor(Qt::white));
    danger->setIconName(u"logout"_s);
    auto *unmount = new tk::Button(u"Unmount"_s, tk::ButtonVariant::text);
    unmount->setForeground(QColor(0xFFDC2626));
    unmount->setIconName(u"eject"_s);
    auto *share = new tk::IconButton(u"share"_s);
    auto *fav = new tk::IconButton(u"favorite"_s);
    fav->setVariant(tk::IconButtonVariant::tonal);
    auto *addBtn = new tk::IconButton(u"add"_s);
    addBtn->setVariant(tk::IconButtonVariant::filled);
    actions->addWidget(row({danger, unmount, share, fav, addBtn}));
    QList<QWidget *> chips;
    const QStringList suffixes{u".example.app"_s, u".example.shop"_s, u".example.store"_s, u".example.site"_s};
    auto *chipRow = new QWidget;
    auto *chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->setSpacing(8);
    for (int i = 0; i < suffixes.size(); ++i) {
        auto *chip = new tk::Chip(suffixes[i]);
        // Only index 1, ".example.shop", is selected, and only that chip gets the primary and
        // onPrimary selected colours.
        chip->setSelected(i == 1);
        if (i == 1)
            chip->setSelectedColors(tk::ColorRole::primary, tk::ColorRole::onPrimary);
        chipLayout->addWidget(chip);
    }
    auto *filter = new tk::Chip(u"Images"_s, tk::ChipVariant::filter);
    filter->setSelected(true);
    chipLayout->addWidget(filter);
    chipLayout->addStretch(1);
    actions->addWidget(chipRow);
    // This bar gets no value, unlike the storage bar, whose value is 0.42.
    auto *moving = new tk::LinearProgress;
    moving->setBarHeight(3);
    actions->addWidget(moving);
    content->addWidget(cardWith(actions));

    // Listing.
    content->addWidget(sectionTitle(u"Files"_s));
    auto *list = new QVBoxLayout;
    list->setSpacing(0);
    struct Entry { const char16_t *icon; const char16_t *name; const char16_t *sub; QRgb color; bool folder; };
    const Entry entries[] = {
        {u"folder", u"assets", u"Folder", 0xFFF59E0B, true},
        {u"lock", u"docs", u"Read-only documentation", 0xFF6B7280, true},
        {u"code", u"index.html", u"4.2 KB · Today 09:41", 0xFFE34F26, false},
        {u"image", u"logo.png", u"18.5 KB · 12 Mar 2024", 0xFF10B981, false},
    };
    // first keeps dividers between tiles only, so the four entries get three dividers.
    bool first = true;
    for (const Entry &e : entries) {
        if (!first)
            list->addWidget(new tk::Divider(72));
        first = false;
        auto *tile = new tk::ListTile(QString::fromUtf16(e.name), QString::fromUtf16(e.sub));
        auto *icon = new tk::IconView(QString::fromUtf16(e.icon), 22);
        icon->setColor(QColor(e.color));
        // The icon's background is the entry's own colour at alpha 30 out of 255.
        icon->setBackground(QColor(QColor(e.color).red(), QColor(e.color).green(), QColor(e.color).blue(), 30), 40, 10);
        tile->setLeading(icon);
        // Folders end with a chevron. Files end with a menu button whose Open and Delete items get
        // an empty handler.
        if (e.folder) {
            auto *chev = new tk::IconView(u"chevron_right"_s, 24);
            tile->setTrailing(chev);
        } else {
            std::vector<tk::MenuItem> items;
            items.push_back({u"Open"_s, u"open"_s, u"open_in_new"_s});
            items.push_back({u"Delete"_s, u"delete"_s, u"delete"_s, QColor(0xFFDC2626)});
            tile->setTrailing(tk::makeMenuButton(items, {}));
        }
        list->addWidget(tile);
    }
    // This card is not built with cardWith: its margins are 0 at the sides and 8 at top and
    // bottom, so the tiles reach the card's edges.
    auto *listCard = new tk::Card;
    list->setContentsMargins(0, 8, 0, 8);
    listCard->setLayout(list);
    content->addWidget(listCard);

    // Progress and a frosted card.
    content->addWidget(sectionTitle(u"Progress"_s));
    auto *progress = new QHBoxLayout;
    progress->setSpacing(24);
    // ring has no value set, ring2 is at 0.7, and small differs only in its diameter of 24 and
    // stroke width of 3.
    auto *ring = new tk::CircularProgress;
    auto *ring2 = new tk::CircularProgress;
    ring2->setValue(0.7);
    auto *small = new tk::CircularProgress;
    small->setDiameter(24);
    small->setStrokeWidth(3);
    progress->addWidget(ring);
    progress->addWidget(ring2);
    progress->addWidget(small);
    auto *frost = new tk::Card;
    frost->setGradient(QColor(0xFF3EABDF), QColor(0xFF1A1A2E));
    frost->setRadius(20);
    auto *frostInner = new QVBoxLayout(frost);
    frostInner->setContentsMargins(16, 16, 16, 16);
    auto *glass = new tk::Card;
    // A translucent card (white at alpha 36) placed inside the gradient card.
    glass->setFrosted(true, 0.14);
    glass->setColor(QColor(255, 255, 255, 36));
    glass->setRadius(16);
    auto *glassLayout = new QVBoxLayout(glass);
    glassLayout->setContentsMargins(16, 12, 16, 12);
    auto *gt = new tk::Label(u"Connect your AI agent"_s, tk::TextRole::titleMedium);
    gt->setColor(QColor(Qt::white));
    gt->setWeight(QFont::Bold);
    auto *gs = new tk::Label(u"Frosted card on a gradient"_s, tk::TextRole::bodySmall);
    gs->setColor(QColor(255, 255, 255, 190));
    glassLayout->addWidget(gt);
    glassLayout->addWidget(gs);
    frostInner->addWidget(glass);
    progress->addWidget(frost, 1);
    // A card whose content reaches its edges: the corners stay rounded.
    auto *clipped = new tk::Card;
    clipped->setRadius(20);
    clipped->setFixedSize(120, 84);
    auto *clippedLayout = new QVBoxLayout(clipped);
    clippedLayout->setContentsMargins(0, 0, 0, 0);
    auto *fill = new tk::Scaffold;
    fill->setBackground(tk::ColorRole::tertiaryContainer);
    clippedLayout->addWidget(fill);
    // The colour is read from the application theme at build time, so shoot must apply the theme
    // before it calls buildScreen.
    clipped->setClipContent(true, tk::Theme::application().cardBackground());
    progress->addWidget(clipped);
    content->addWidget(cardWith(progress));
    content->addStretch(1);

    column->addWidget(page, 1);
    scaffold->setBody(body);

    auto *nav = new tk::NavigationBar;
    nav->addDestination(u"folder_open"_s, u"Drive"_s, u"folder"_s);
    nav->addDestination(u"smart_toy"_s, u"Connect"_s);
    nav->addDestination(u"settings"_s, u"Settings"_s);
    scaffold->setBottomBar(nav);
    auto *fab = new tk::FloatingActionButton(u"add"_s);
    fab->setCircular(true);
    fab->setBackground(tk::ColorRole::primary);
    fab->setForeground(tk::ColorRole::onPrimary);
    scaffold->setFloatingActionButton(fab);
    return scaffold;
}

// Waits while events are handled, then handles the pending events once more, so layout and
// repaints finish before a grab.
void settle(int ms = 30)
{
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

// Writes the window's grab to dir/name.png, logs "wrote" or "FAILED" with the path, and returns
// whether the save succeeded.
bool save(QWidget *window, const QString &dir, const QString &name)
{
    settle();
    const QString path = QDir(dir).filePath(name + u".png"_s);
    const bool ok = window->grab().save(path);
    qInfo().noquote() << (ok ? "wrote" : "FAILED") << path;
    return ok;
}

bool shoot(const tk::Theme &theme, const QString &prefix, const QString &dir)
{
    // The theme is applied first because buildScreen and the widgets read the application theme
    // when they are built.
    tk::applyApplicationTheme(theme);
    // The window lives on the stack, so its whole tree, screen and overlays included, is deleted
    // on return. The second theme then builds everything again.
    QWidget window;
    window.setObjectName(u"galleryWindow"_s);
    window.resize(1000, 1720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new tk::Navigator(&window);
    layout->addWidget(navigator);
    // The messenger is parented to the window, and SnackBarMessenger::of(&window) finds it later
    // to clear each snack bar before the next shot.
    new tk::SnackBarMessenger(&window);
    navigator->push(buildScreen());
    window.show();
    QTest::mouseMove(&window, QPoint(40, 700));
    settle(60);

    // Each later step writes "save(...) && ok", so the save always runs even after an earlier
    // failure; ok ends true only if all six images were written.
    bool ok = save(&window, dir, prefix + u"-screen"_s);

    tk::SnackBarOptions snack;
    snack.text = u"Prompt for AI Agent copied"_s;
    snack.actionLabel = u"Undo"_s;
    tk::showSnackBar(navigator->currentPage(), snack);
    ok = save(&window, dir, prefix + u"-snackbar"_s) && ok;
    // Clearing the first snack bar keeps it out of the error snack bar's shot.
    tk::SnackBarMessenger::of(&window)->clear();
    tk::SnackBarOptions error;
    error.text = u"Could not mount the drive: rclone was not found on this computer."_s;
    error.background = QColor(0xFFDC2626);
    tk::showSnackBar(navigator->currentPage(), error);
    ok = save(&window, dir, prefix + u"-snackbar-error"_s) && ok;
    tk::SnackBarMessenger::of(&window)->clear();

    auto *dialog = new tk::Dialog(navigator->currentPage());
    dialog->setTitle(u"Delete file?"_s);
    dialog->setText(u"Do you really want to delete a.txt? This cannot be undone."_s);
    dialog->addAction(u"Cancel"_s, tk::ButtonVariant::text, false);
    dialog->addAction(u"Delete"_s, tk::ButtonVariant::text, true)->setForeground(QColor(0xFFF44336));
    dialog->open();
    ok = save(&window, dir, prefix + u"-dialog"_s) && ok;
    // Each overlay is dismissed and the events settled before the next one opens, so no shot shows
    // two overlays.
    dialog->dismiss();
    settle();

    auto *input = new tk::Dialog(navigator->currentPage());
    input->setTitle(u"New Folder"_s);
    auto *name = new tk::TextField;
    name->setHint(u"Enter folder name"_s);
    input->setContent(name);
    input->addAction(u"Cancel"_s, tk::ButtonVariant::text);
    input->addAction(u"Create"_s, tk::ButtonVariant::text);
    input->open();
    ok = save(&window, dir, prefix + u"-dialog-input"_s) && ok;
    input->dismiss();
    settle();

    // The sheet repeats parts of the screen (site name, mount chip, folder buttons, Unmount) as
    // one column, with the two outlined buttons side by side.
    auto *sheet = new tk::BottomSheet(navigator->currentPage());
    auto *head = new tk::ListTile(u"shop.example.com"_s, u"Mounted at V:"_s);
    head->setLeadingIcon(u"storage"_s, tk::ColorRole::primary);
    head->setClickable(false);
    auto *mounted = new tk::Chip(u"Mounted"_s, tk::ChipVariant::assist);
    mounted->setIconName(u"check_circle"_s);
    head->setTrailing(mounted);
    sheet->contentLayout()->addWidget(head);
    auto *copy = new tk::Button(u"Copy prompt for AI Agent"_s);
    copy->setIconName(u"smart_toy"_s);
    copy->setFullWidth(true);
    sheet->contentLayout()->addWidget(copy);
    auto *open = new tk::Button(u"Open folder"_s, tk::ButtonVariant::outlined);
    open->setFullWidth(true);
    auto *explore = new tk::Button(u"Explore in app"_s, tk::ButtonVariant::outlined);
    explore->setFullWidth(true);
    auto *pair = new QWidget;
    auto *pairLayout = new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->addWidget(open);
    pairLayout->addWidget(explore);
    sheet->contentLayout()->addWidget(pair);
    auto *unmount = new tk::Button(u"Unmount"_s, tk::ButtonVariant::text);
    unmount->setIconName(u"eject"_s);
    unmount->setForeground(QColor(0xFFDC2626));
    sheet->contentLayout()->addWidget(unmount, 0, Qt::AlignHCenter);
    sheet->open();
    ok = save(&window, dir, prefix + u"-sheet"_s) && ok;
    sheet->dismiss();
    settle();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Unless the environment chooses a platform, offscreen rendering is used so no display is
    // needed. This must be set before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The first argument, if any, is the output folder; mkpath creates it along with any missing
    // parents.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/toolkit-shots"_s;
    QDir().mkpath(dir);

    QString family;
    // The fonts folder comes from ZUNO_SOURCE_DIR, or else from the path fixed at build time.
    // Outfit is used only if loading reports it, and otherwise family stays empty.
    const QString fonts = qEnvironmentVariable("ZUNO_SOURCE_DIR", QString::fromUtf8(ZUNO_GALLERY_SOURCE_DIR)) + u"/third_party/fonts"_s;
    if (tk::loadFontsFrom(fonts).contains(u"Outfit"_s))
        family = u"Outfit"_s;
    tk::Icon::loadFont();
    // Animations are switched off before any widget is built, so the short settle waits are all a
    // shot gets.
    tk::setAnimationsEnabled(false);

    bool ok = shoot(lightTheme(family), u"light"_s, dir);
    ok = shoot(darkTheme(family), u"dark"_s, dir) && ok;
    // The exit code is 0 only if all twelve images, six per theme, were written.
    return ok ? 0 : 1;
}
