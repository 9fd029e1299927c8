// The kit's controls as assistive technology sees them, through Qt's accessibility interface: each
// action does what a click or tap does (a toggle too), painted controls and list rows are named
// controls, a cut label reads whole. From the keyboard: Tab follows the order things are shown,
// Enter does what Space does, arrows open a row's menu and move between choices, and the focus
// shows one ring that stands out in both themes.

#include "toolkit/accessibility.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/chip.h"
#include "toolkit/label.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/list_tile.h"
#include "toolkit/list_view.h"
#include "toolkit/navigator.h"
#include "toolkit/popup_menu.h"
#include "toolkit/tabs.h"
#include "toolkit/text_field.h"
#include "toolkit/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

enum Role { ButtonRole = Qt::UserRole + 1, TrailingRole };

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QAccessibleInterface *node(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

QStringList actionsOf(QAccessibleInterface *n)
{
    return n && n->actionInterface() ? n->actionInterface()->actionNames() : QStringList();
}

// The contrast ratio of two colours, as the accessibility guidelines reckon it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool act(QAccessibleInterface *n, const QString &action)
{
    if (!actionsOf(n).contains(action))
        return false;
    n->actionInterface()->doAction(action);
    settle();
    return true;
}

// One control of each kind, with what a click on it would have done.
struct Fixture
{
    QWidget window;
    QWidget *control = nullptr;
    int clicks = 0;
    QString log;
};

// A window whose navigator shows one page; lay the page out after.
struct Screen
{
    QWidget window;
    QWidget *page = new QWidget;

    Screen()
    {
        auto *navigator = new tk::Navigator;
        (new QVBoxLayout(&window))->addWidget(navigator);
        navigator->push(page);
    }
    void show()
    {
        window.resize(400, 300);
        window.show();
        settle();
    }
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private:
    // Builds the control a row names inside f.window; clicks count what a tap on it does.
    static void build(Fixture &f, const QString &kind)
    {
        auto *layout = new QVBoxLayout(&f.window);
        const auto count = [&f] { ++f.clicks; };
        if (kind == u"button" || kind == u"loading button") {
            auto *b = new tk::Button(u"Save"_s);
            b->setLoading(kind == u"loading button");
            QObject::connect(b, &QPushButton::clicked, &f.window, count);
            f.control = b;
        } else if (kind == u"checkable icon button") {
            auto *b = new tk::IconButton(u"visibility"_s);
            b->setCheckable(true);
            b->setAccessibleName(u"Show"_s);
            QObject::connect(b, &QToolButton::clicked, &f.window, count);
            f.control = b;
        } else if (kind == u"selected choice chip" || kind == u"choice chip") {
            auto *c = new tk::Chip(u"vantry.site"_s);
            c->setSelected(kind == u"selected choice chip");
            QObject::connect(c, &QPushButton::clicked, &f.window, count);
            f.control = c;
        } else if (kind == u"destination") {
            auto *bar = new tk::NavigationBar;
            bar->addDestination(u"folder"_s, u"Drive"_s);
            bar->addDestination(u"settings"_s, u"Settings"_s);
            QObject::connect(bar, &tk::NavigationBar::destinationSelected, &f.window,
                             [&f](int i) { f.log = u"selected %1"_s.arg(i); ++f.clicks; });
            f.control = bar->destination(1);
            layout->addWidget(bar);
            return;
        } else if (kind == u"card" || kind == u"choice card") {
            auto *card = new tk::Card;
            card->setClickable(true);
            card->setAccessibleName(u"Bakery"_s);
            if (kind == u"choice card")
                card->setChoice(true, false);
            QObject::connect(card, &tk::Card::clicked, &f.window, count);
            f.control = card;
        } else if (kind == u"list tile") {
            auto *tile = new tk::ListTile(u"Storage plan"_s);
            tile->setClickable(true);
            QObject::connect(tile, &QAbstractButton::clicked, &f.window, count);
            f.control = tile;
        } else if (kind == u"floating button") {
            auto *fab = new tk::FloatingActionButton;
            QObject::connect(fab, &QPushButton::clicked, &f.window, count);
            f.control = fab;
        } else if (kind == u"tappable label") {
            auto *label = new tk::Label(u"Site root"_s);
            tk::setAccessiblePress(label, count);
            f.control = label;
        } else if (kind == u"menu button") {
            f.control = tk::makeMenuButton({tk::MenuItem(u"Open"_s, u"open"_s)}, [&f](const QVariant &v) {
                f.log = v.toString();
            });
        }
        layout->addWidget(f.control);
    }

private Q_SLOTS:
    void initTestCase()
    {
        tk::setAnimationsEnabled(false);
        tk::applyApplicationTheme(tk::Theme());
    }

    void controls_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("clicks");  // what a click does: clicked() (or the control's own signal) this often
        QTest::addColumn<int>("checked"); // afterwards: 1 checked, 0 not, -1 not checkable
        const QString press = QAccessibleActionInterface::pressAction();
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QTest::newRow("button press") << u"button"_s << int(QAccessible::Button) << u"Save"_s << press << 1 << -1;
        QTest::newRow("loading button press") << u"loading button"_s << int(QAccessible::Button) << u"Save"_s << press << 0 << -1;
        QTest::newRow("icon button toggle") << u"checkable icon button"_s << int(QAccessible::Button) << u"Show"_s << toggle << 1 << 1;
        QTest::newRow("selected chip toggle: stays")
            << u"selected choice chip"_s << int(QAccessible::Button) << u"vantry.site"_s << toggle << 1 << 1;
        QTest::newRow("chip toggle") << u"choice chip"_s << int(QAccessible::Button) << u"vantry.site"_s << toggle << 1 << 1;
        QTest::newRow("destination toggle") << u"destination"_s << int(QAccessible::PageTab) << u"Settings"_s << toggle << 1 << 1;
        QTest::newRow("destination press") << u"destination"_s << int(QAccessible::PageTab) << u"Settings"_s << press << 1 << 1;
        QTest::newRow("card press") << u"card"_s << int(QAccessible::Button) << u"Bakery"_s << press << 1 << -1;
        QTest::newRow("choice card toggle") << u"choice card"_s << int(QAccessible::RadioButton) << u"Bakery"_s << toggle << 1 << 0;
        QTest::newRow("tappable label press") << u"tappable label"_s << int(QAccessible::Button) << u"Site root"_s << press << 1 << -1;
    }
    void controls()
    {
        QFETCH(QString, kind);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, action);
        QFETCH(int, clicks);
        QFETCH(int, checked);
        Fixture f;
        build(f, kind);
        f.window.show();
        settle();
        QAccessibleInterface *n = node(f.control);
        QVERIFY(n);
        QCOMPARE(int(n->role()), role);
        QCOMPARE(n->text(QAccessible::Name), name);
        QVERIFY2(act(n, action), qPrintable(actionsOf(n).join(u',')));
        QCOMPARE(f.clicks, clicks);
        if (checked >= 0)
            QCOMPARE(bool(n->state().checked), bool(checked));
        if (kind == u"destination")
            QCOMPARE(f.log, u"selected 1"_s);
    }

    // A menu button is a named menu button; its press opens the menu, and an entry's press chooses it.
    void menuButton()
    {
        Fixture f;
        build(f, u"menu button"_s);
        f.window.show();
        settle();
        QAccessibleInterface *n = node(f.control);
        QCOMPARE(n->role(), QAccessible::ButtonMenu);
        QVERIFY(!n->text(QAccessible::Name).isEmpty());
        QVERIFY(act(n, QAccessibleActionInterface::showMenuAction()));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        QAccessibleInterface *menu = node(QApplication::activePopupWidget());
        QCOMPARE(n->child(0), menu); // reachable from the button: Qt lists no popups
        QCOMPARE(menu->child(0)->text(QAccessible::Name), u"Open"_s);
        QVERIFY(act(menu->child(0), QAccessibleActionInterface::pressAction()));
        QTRY_COMPARE(f.log, u"open"_s);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // A cut label reads whole through its text interface; a field is named by its label, else its hint.
    void texts()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new tk::Label(u"https://drive.example.test/a/long/address/"_s);
        label->setElided(true);
        label->setMaximumWidth(60);
        auto *labelled = new tk::TextField;
        labelled->setLabel(u"Folder name"_s);
        auto *hinted = new tk::TextField;
        hinted->setHint(u"Enter folder name"_s);
        layout->addWidget(label);
        layout->addWidget(labelled);
        layout->addWidget(hinted);
        window.show();
        settle();
        QVERIFY(label->text() != label->fullText());
        QAccessibleTextInterface *text = node(label)->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), label->fullText());
        QCOMPARE(node(labelled->lineEdit())->text(QAccessible::Name), u"Folder name"_s);
        QCOMPARE(node(hinted->lineEdit())->text(QAccessible::Name), u"Enter folder name"_s);
    }

    // The rows are the list's children, named by their title; a press opens the row, the trailing
    // button (a child of its row) opens its menu, as taps do, and so does Right on the row.
    void listRows()
    {
        QStandardItemModel model;
        for (int i = 0; i < 3; ++i) {
            auto *item = new QStandardItem(u"file %1"_s.arg(i));
            item->setData(i == 1, ButtonRole);
            item->setData(i == 1 ? u"more_vert"_s : QString(), TrailingRole);
            model.appendRow(item);
        }
        tk::ListView view;
        tk::ListRowDelegate::Roles roles;
        roles.trailingIcon = TrailingRole;
        roles.trailingIsButton = ButtonRole;
        view.rowDelegate()->setRoles(roles);
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        settle();
        QSignalSpy rows(&view, &tk::ListView::rowTriggered);
        QSignalSpy menus(&view, &tk::ListView::trailingTriggered);
        QAccessibleInterface *list = node(&view);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 3);
        QAccessibleInterface *row = list->child(1);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), u"file 1"_s);
        QCOMPARE(list->indexOfChild(row), 1);
        QCOMPARE(actionsOf(row).value(0), QAccessibleActionInterface::pressAction());
        QVERIFY(act(row, QAccessibleActionInterface::pressAction()));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(row->childCount(), 1);
        QCOMPARE(row->child(0)->role(), QAccessible::ButtonMenu);
        QVERIFY(act(row->child(0), QAccessibleActionInterface::pressAction()));
        QCOMPARE(menus.size(), 1);
        QCOMPARE(list->child(0)->childCount(), 0);
        QVERIFY(!actionsOf(list->child(0)).contains(QAccessibleActionInterface::showMenuAction()));
        // The menu a row's button opens is the list's child while it is open (Qt lists no popups).
        QCoro::Task<QVariant> chosen = tk::showPopupMenu(view.viewport(), view.trailingButtonRect(model.index(1, 0)),
                                                         {tk::MenuItem(u"Open"_s, u"open"_s)});
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(list->childCount(), 4);
        QCOMPARE(list->child(3)->object(), QApplication::activePopupWidget());
        QCOMPARE(list->indexOfChild(list->child(3)), 3);
        QApplication::activePopupWidget()->close();
        QTRY_COMPARE(list->childCount(), 3);
        // By keys: the arrow towards a row's trailing button opens its menu, the other arrow and a
        // row without the button do nothing.
        view.setFocus(Qt::TabFocusReason);
        view.setCurrentIndex(model.index(1, 0));
        QTest::keyClick(&view, Qt::Key_Left);
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus.at(1).at(0).value<QModelIndex>().row(), 1);
        view.setCurrentIndex(model.index(0, 0));
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(menus.size(), 2);
    }

    // Tab goes by what is shown where, not by when it was made; a scroll area is no stop of its own.
    void tabFollowsTheScreen()
    {
        Screen screen;
        auto *column = new QVBoxLayout(screen.page);
        auto *top = new QWidget;
        auto *bottom = new QWidget;
        column->addWidget(top);
        column->addWidget(bottom);
        // Made in the opposite order to how they are shown.
        auto *lower = new tk::Button(u"lower"_s, tk::ButtonVariant::filled, bottom);
        (new QHBoxLayout(bottom))->addWidget(lower);
        auto *row = new QHBoxLayout(top);
        auto *right = new tk::Button(u"right"_s);
        auto *left = new tk::Button(u"left"_s);
        row->addWidget(left);
        row->addWidget(right);
        screen.show();
        left->setFocus(Qt::OtherFocusReason);
        QStringList order;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << qobject_cast<QAbstractButton *>(QApplication::focusWidget())->text();
        }
        QCOMPARE(order, (QStringList{u"right"_s, u"lower"_s, u"left"_s}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), lower);
    }

    // The keyboard's focus shows a ring around the control that stands out from the page in both
    // themes, and no second mark of the style's own inside the control (a focused control looks as
    // its twin marked focused without the focus); a press of the pointer takes the ring away.
    void focusRing_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void focusRing()
    {
        QFETCH(bool, dark);
        Screen screen;
        const tk::Brightness brightness = dark ? tk::Brightness::dark : tk::Brightness::light;
        tk::applyTheme(&screen.window, tk::Theme::fromSeed(QColor(0xFF6750A4), brightness));
        auto *column = new QVBoxLayout(screen.page);
        auto *first = new tk::Button(u"first"_s);
        column->addWidget(first);
        QList<std::pair<QWidget *, QWidget *>> twins;
        const auto twice = [&](const std::function<QWidget *()> &make) {
            auto *row = new QHBoxLayout;
            twins.append(std::pair(make(), make()));
            row->addWidget(twins.constLast().first);
            row->addWidget(twins.constLast().second);
            row->addStretch(1);
            column->addLayout(row);
        };
        twice([] { return new tk::Button(u"Login"_s); });
        twice([] { return new tk::Button(u"Visit site"_s, tk::ButtonVariant::text); });
        twice([] {
            auto *chip = new tk::Chip(u"vantry.site"_s);
            chip->setSelected(true);
            return chip;
        });
        twice([] { return new tk::Chip(u"vantry.shop"_s); });
        twice([] { return new tk::IconButton(u"refresh"_s); });
        twice([] {
            auto *fab = new tk::FloatingActionButton;
            fab->setCircular(true);
            return fab;
        });
        screen.show();
        first->setFocus(Qt::MouseFocusReason);
        const auto ring = [&screen] { return screen.window.findChild<QWidget *>(u"tkFocusRing"_s); };
        QVERIFY(!ring() || !ring()->isVisible());
        for (const auto &[control, twin] : std::as_const(twins)) {
            const QString kind = QString::fromLatin1(control->metaObject()->className());
            for (int i = 0; i < 20 && QApplication::focusWidget() != control; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control);
            QVERIFY(ring() && ring()->isVisible());
            const QRect around(ring()->mapTo(&screen.window, QPoint()), ring()->size());
            QVERIFY(around.contains(QRect(control->mapTo(&screen.window, QPoint()), control->size())));
            twin->setProperty("tkFocusRing", true);
            twin->style()->unpolish(twin);
            twin->style()->polish(twin);
            settle();
            QVERIFY2(control->grab().toImage() == twin->grab().toImage(), qPrintable(kind));
            // The ring's outer line against the page just beside it: 3:1 at least.
            const QImage shot = screen.window.grab().toImage();
            const QColor line = shot.pixelColor(around.left() + 1, around.center().y());
            const QColor page = shot.pixelColor(around.left() - 2, around.center().y());
            QVERIFY2(contrast(line, page) >= 3.0,
                     qPrintable(u"%1: %2 on %3"_s.arg(kind, line.name(), page.name())));
        }
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(!ring()->isVisible());
    }

    // Enter and Return do what Space does on every kit control that takes the keyboard.
    void keys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        const int enter = Qt::Key_Enter;
        const int ret = Qt::Key_Return;
        QTest::newRow("button Return") << u"button"_s << ret << 1;
        QTest::newRow("button Enter") << u"button"_s << enter << 1;
        QTest::newRow("loading button Return") << u"loading button"_s << ret << 0;
        QTest::newRow("icon button Return") << u"checkable icon button"_s << ret << 1;
        QTest::newRow("chip Return") << u"choice chip"_s << ret << 1;
        QTest::newRow("destination Return") << u"destination"_s << ret << 1;
        QTest::newRow("list tile Return") << u"list tile"_s << ret << 1;
        QTest::newRow("floating button Enter") << u"floating button"_s << enter << 1;
        QTest::newRow("card Return") << u"card"_s << ret << 1;
    }
    void keys()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, clicks);
        Fixture f;
        build(f, kind);
        f.window.show();
        settle();
        f.control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.control, Qt::Key(key));
        settle();
        QCOMPARE(f.clicks, clicks);
    }

    // The arrows move between the choices of a group of choice cards and choose, as in a group of
    // radio buttons, and go around.
    void choiceCardsByArrows()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QList<tk::Card *> cards;
        QStringList chosen;
        for (const QString &name : {u"Startup"_s, u"Retail"_s, u"Brand"_s}) {
            auto *card = new tk::Card;
            card->setClickable(true);
            card->setChoice(true, cards.isEmpty());
            card->setFixedHeight(40);
            QObject::connect(card, &tk::Card::clicked, &window, [&chosen, name] { chosen << name; });
            column->addWidget(card);
            cards << card;
        }
        window.show();
        settle();
        cards.first()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), cards.at(2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), cards.at(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), cards.at(2));
        QCOMPARE(chosen, (QStringList{u"Retail"_s, u"Brand"_s, u"Startup"_s, u"Brand"_s}));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
