// The kit's controls as assistive technology sees them, through Qt's accessibility interface: each
// action does what a click or tap does (a toggle too), painted controls and list rows are named
// controls, a cut label reads whole; Tab follows the order things are shown, and the keyboard's
// focus shows a ring.

#include "toolkit/accessibility.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/chip.h"
#include "toolkit/label.h"
#include "toolkit/list_row_delegate.h"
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
    // button (a child of its row) opens its menu, as taps do.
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

    // The keyboard's focus shows a ring around the control; a press of the pointer takes it away.
    void focusRing()
    {
        Screen screen;
        auto *column = new QVBoxLayout(screen.page);
        auto *first = new tk::Button(u"first"_s);
        auto *second = new tk::Button(u"second"_s);
        column->addWidget(first);
        column->addWidget(second);
        screen.show();
        first->setFocus(Qt::MouseFocusReason);
        const auto ring = [&screen] { return screen.window.findChild<QWidget *>(u"tkFocusRing"_s); };
        QVERIFY(!ring() || !ring()->isVisible());
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), second);
        QVERIFY(ring() && ring()->isVisible());
        QVERIFY(ring()->geometry().contains(second->geometry()));
        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(!ring()->isVisible());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
