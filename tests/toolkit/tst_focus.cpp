// Where the keyboard goes, and what assistive technology hears, when layers and screens come and
// go, with the kit's animations on as a user has them: a dialog or a sheet is a named modal dialog
// and opens on its first action; a closed layer gives the keyboard back to the control that opened
// it (or the one drawn in its place), also when a dialog opens while a sheet slides out; a new
// screen starts on its first control or on the control it names, once that is shown, and a pop
// comes back to the opener; Ctrl+Tab leaves a text that takes Tab; a list keeps its current row
// across a reset. And the kit's own names: a row's menu button, progress, the back button.

#include "toolkit/app_bar.h"
#include "toolkit/bottom_sheet.h"
#include "toolkit/button.h"
#include "toolkit/dialog.h"
#include "toolkit/focus.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/list_view.h"
#include "toolkit/navigator.h"
#include "toolkit/progress.h"
#include "toolkit/theme.h"
#include "toolkit/translations.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

enum Role { ButtonRole = Qt::UserRole + 1, TrailingRole };

// Rows that each have a menu button; a new list of them resets the model, as a new listing does.
class RowsModel : public QStringListModel
{
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == ButtonRole)
            return true;
        if (role == TrailingRole)
            return u"more_vert"_s;
        return QStringListModel::data(index, role);
    }
};

QAccessibleInterface *node(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : u"(none)"_s;
}

// A window with two buttons, the first focused as the keyboard left it.
struct Screen
{
    Screen()
    {
        window.resize(800, 600);
        auto *column = new QVBoxLayout(&window);
        opener = new tk::Button(u"Open"_s);
        opener->setObjectName(u"opener"_s);
        other = new tk::Button(u"Other"_s);
        other->setObjectName(u"other"_s);
        column->addWidget(opener);
        column->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        opener->setFocus(Qt::TabFocusReason);
    }

    QWidget window;
    tk::Button *opener;
    tk::Button *other;
};

tk::Dialog *yesNo(QWidget *context)
{
    auto *d = new tk::Dialog(context);
    d->setTitle(u"Delete a.txt?"_s);
    d->setText(u"It cannot be brought back."_s);
    d->addAction(u"Cancel"_s, tk::ButtonVariant::text, false)->setObjectName(u"cancel"_s);
    d->addAction(u"Delete"_s, tk::ButtonVariant::filled, true)->setObjectName(u"delete"_s);
    return d;
}

tk::BottomSheet *sheetWithTwoRows(QWidget *context)
{
    auto *sheet = new tk::BottomSheet(context);
    sheet->setAccessibleName(u"Add"_s);
    for (const QString &name : {u"upload"_s, u"folder"_s}) {
        auto *b = new tk::Button(name);
        b->setObjectName(name);
        QObject::connect(b, &QPushButton::clicked, sheet, [sheet, name] { sheet->done(name); });
        sheet->contentLayout()->addWidget(b);
    }
    return sheet;
}

} // namespace

class TestFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        tk::setAnimationsEnabled(true);
        tk::applyApplicationTheme(tk::Theme());
    }

    void cleanup() { tk::loadToolkitTranslations(QLocale(QLocale::English)); }

    void layersAreNamedDialogs()
    {
        Screen s;
        QPointer<tk::Dialog> d = yesNo(&s.window);
        d->open();
        QAccessibleInterface *dialog = node(d);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), u"Delete a.txt?"_s);
        QCOMPARE(dialog->text(QAccessible::Description), u"It cannot be brought back."_s);
        QVERIFY(dialog->state().modal);
        d->dismiss();

        // Without a title: its first text; a sheet by the name its screen gives it.
        auto *bare = new tk::Dialog(&s.window);
        bare->setBare(true);
        auto *head = new QLabel(u"Editing: notes.md"_s);
        bare->setContent(head);
        bare->open();
        QCOMPARE(node(bare)->text(QAccessible::Name), u"Editing: notes.md"_s);
        bare->dismiss();
        auto *sheet = sheetWithTwoRows(&s.window);
        sheet->open();
        QCOMPARE(node(sheet)->role(), QAccessible::Dialog);
        QCOMPARE(node(sheet)->text(QAccessible::Name), u"Add"_s);
        sheet->dismiss();
    }

    // Opens on its first action (the safe one of a yes/no question), a sheet on its first control;
    // closed, the keyboard is back on the control that opened it.
    void layersOpenOnTheirFirstActionAndGiveTheKeyboardBack()
    {
        Screen s;
        QPointer<tk::Dialog> d = yesNo(&s.window);
        d->open();
        QCOMPARE(focusName(), u"cancel"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(d.isNull());
        QCOMPARE(focusName(), u"opener"_s);

        QPointer<tk::BottomSheet> sheet = sheetWithTwoRows(&s.window);
        sheet->open();
        QCOMPARE(focusName(), u"upload"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(sheet.isNull()); // after its slide out
        QCOMPARE(focusName(), u"opener"_s);
    }

    // A sheet's choice opens a dialog while the sheet still slides out: the dialog keeps the
    // keyboard, and gives it back to the sheet's opener, not to the sheet's gone row.
    void dialogOpenedWhileASheetLeaves()
    {
        Screen s;
        QPointer<tk::BottomSheet> sheet = sheetWithTwoRows(&s.window);
        QPointer<tk::Dialog> d;
        QCoro::connect(sheet->open(), &s.window, [&](const QVariant &) {
            d = new tk::Dialog(&s.window);
            d->setTitle(u"New folder"_s);
            auto *field = new QLineEdit;
            field->setObjectName(u"name"_s);
            d->setContent(field);
            d->addAction(u"Cancel"_s, tk::ButtonVariant::text)->setObjectName(u"cancel"_s);
            d->open();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // the keyboard is in use
        QTest::keyClick(sheet->findChild<QWidget *>(u"folder"_s), Qt::Key_Return);
        QTRY_VERIFY(d);
        QVERIFY(sheet); // still sliding out
        QCOMPARE(focusName(), u"name"_s);
        QTRY_VERIFY(sheet.isNull());
        QCOMPARE(focusName(), u"name"_s);
        d->dismiss();
        QTRY_VERIFY(d.isNull());
        QCOMPARE(focusName(), u"opener"_s);
    }

    // The opener was drawn anew while the dialog was open: the keyboard goes to the new one of the
    // same key; with nothing of that key, to the window's first control rather than nowhere.
    void theControlDrawnInTheOpenersPlace()
    {
        Screen s;
        tk::setFocusKey(s.opener, u"site:1"_s);
        QPointer<tk::Dialog> d = yesNo(&s.window);
        d->open();
        auto *again = new tk::Button(u"Open"_s);
        again->setObjectName(u"again"_s);
        tk::setFocusKey(again, u"site:1"_s);
        s.window.layout()->addWidget(again);
        again->show();
        delete s.opener;
        d->dismiss();
        QTRY_VERIFY(d.isNull());
        QCOMPARE(focusName(), u"again"_s);

        d = yesNo(&s.window);
        d->open();
        delete again;
        d->dismiss();
        QTRY_VERIFY(d.isNull());
        QCOMPARE(focusName(), u"other"_s);
    }

    // A pushed screen starts on its first control, or on the one it names once that is shown; a
    // pop comes back to the control that opened the screen.
    void screensStartOnTheirFirstControlAndComeBack()
    {
        QWidget window;
        window.resize(800, 600);
        auto *column = new QVBoxLayout(&window);
        auto *navigator = new tk::Navigator;
        column->addWidget(navigator);
        auto *home = new QWidget;
        auto *homeColumn = new QVBoxLayout(home);
        auto *first = new tk::Button(u"First"_s);
        first->setObjectName(u"first"_s);
        auto *opener = new tk::Button(u"Open"_s);
        opener->setObjectName(u"opener"_s);
        homeColumn->addWidget(first);
        homeColumn->addWidget(opener);
        navigator->push(home);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(focusName(), u"first"_s);

        opener->setFocus(Qt::TabFocusReason);
        auto *page = new QWidget;
        auto *pageColumn = new QVBoxLayout(page);
        auto *bar = new tk::Button(u"Bar"_s);
        bar->setObjectName(u"bar"_s);
        auto *list = new QLineEdit;
        list->setObjectName(u"main"_s);
        list->hide(); // shown once its content is in
        pageColumn->addWidget(bar);
        pageColumn->addWidget(list);
        tk::Navigator::setFirstFocus(page, list);
        navigator->push(page);
        QTRY_COMPARE(focusName(), u"bar"_s); // meanwhile somewhere
        QTest::qWait(50);
        list->show();
        QTRY_COMPARE(focusName(), u"main"_s);

        navigator->pop();
        QTRY_COMPARE(focusName(), u"opener"_s);
    }

    // Tab types a tab into a text that takes it; Ctrl+Tab and Ctrl+Shift+Tab leave it, forward
    // and back, inside the dialog.
    void ctrlTabLeavesAText()
    {
        Screen s;
        auto *d = new tk::Dialog(&s.window);
        d->setTitle(u"Editing: a.txt"_s);
        auto *editor = new QPlainTextEdit;
        editor->setObjectName(u"editor"_s);
        d->setContent(editor);
        d->addAction(u"Cancel"_s, tk::ButtonVariant::text)->setObjectName(u"cancel"_s);
        d->addAction(u"Save"_s, tk::ButtonVariant::filled)->setObjectName(u"save"_s);
        d->open();
        QCOMPARE(focusName(), u"editor"_s);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(editor->toPlainText(), u"\t"_s);
        QCOMPARE(focusName(), u"editor"_s);
        QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focusName(), u"cancel"_s);
        editor->setFocus(Qt::TabFocusReason);
        QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focusName(), u"save"_s);
        QCOMPARE(editor->toPlainText(), u"\t"_s);
        d->dismiss();
    }

    // The row a press opened is the current one, and stays so when the model is reset with the
    // same rows (a folder listed again): Right then opens its menu again.
    void listKeepsItsRowAcrossAReset()
    {
        RowsModel model;
        const auto fill = [&model] { model.setStringList({u"file 0"_s, u"file 1"_s, u"file 2"_s}); };
        fill();
        tk::ListView view;
        tk::ListRowDelegate::Roles roles;
        roles.trailingIcon = TrailingRole;
        roles.trailingIsButton = ButtonRole;
        view.rowDelegate()->setRoles(roles);
        view.setRowKeyRole(Qt::DisplayRole);
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAccessibleInterface *row = node(&view)->child(2);
        QCOMPARE(row->child(0)->text(QAccessible::Name), u"Menu: file 2"_s);
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(view.currentIndex().row(), 2);
        fill();
        QCOMPARE(view.currentIndex().row(), 2);
        QSignalSpy menus(&view, &tk::ListView::trailingTriggered);
        view.setFocus(Qt::OtherFocusReason);
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.at(0).at(0).value<QModelIndex>().row(), 2);
    }

    // The kit's own words come from Qt's translations: the menu button's, progress and Back.
    void kitNamesInTheUsersLanguage()
    {
        QVERIFY(tk::loadToolkitTranslations(QLocale(QLocale::German)));
        QWidget window;
        window.resize(600, 400);
        auto *column = new QVBoxLayout(&window);
        auto *navigator = new tk::Navigator;
        column->addWidget(navigator);
        navigator->push(new QWidget);
        auto *page = new QWidget;
        auto *pageColumn = new QVBoxLayout(page);
        auto *bar = new tk::AppBar;
        pageColumn->addWidget(bar);
        auto *ring = new tk::CircularProgress;
        pageColumn->addWidget(ring);
        navigator->push(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *progress = node(ring);
        QCOMPARE(progress->role(), QAccessible::ProgressBar);
        QCOMPARE(progress->text(QAccessible::Name), u"Fortschrittsanzeige"_s);
        QVERIFY(progress->state().busy);
        QTRY_VERIFY(bar->findChild<QWidget *>(u"tkAppBarBack"_s));
        QCOMPARE(node(bar->findChild<QWidget *>(u"tkAppBarBack"_s))->text(QAccessible::Name), u"Zurück"_s);

        QStandardItemModel model;
        auto *item = new QStandardItem(u"a.txt"_s);
        item->setData(true, ButtonRole);
        item->setData(u"more_vert"_s, TrailingRole);
        model.appendRow(item);
        tk::ListView view;
        tk::ListRowDelegate::Roles roles;
        roles.trailingIcon = TrailingRole;
        roles.trailingIsButton = ButtonRole;
        view.rowDelegate()->setRoles(roles);
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(node(&view)->child(0)->child(0)->text(QAccessible::Name), u"Menü: a.txt"_s);
    }
};

QTEST_MAIN(TestFocus)
#include "tst_focus.moc"
