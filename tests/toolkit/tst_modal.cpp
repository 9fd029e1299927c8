/*
 * Exercises the toolkit's modal surfaces (dialogs, the alert helper, bottom sheets and popup
 * menus) by opening each over a shown window and checking the value its open task yields. Each
 * test passes the returned QCoro task to track, which records completion and value in a shared
 * Outcome. The test can then drive clicks and keys and wait on that record with QTRY. Actions are
 * found by their button text and menus by the object name tkPopupMenu. Menu colours are checked on
 * a grabbed image by counting pixels close to a target colour.
 */
#include "toolkit/bottom_sheet.h"
#include "toolkit/button.h"
#include "toolkit/dialog.h"
#include "toolkit/popup_menu.h"
#include "toolkit/text_field.h"
#include "toolkit/theme.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Shared by the test and the completion callback: done stays false until the task finishes, and
// value then holds what it gave. In these tests an invalid value means closed without a result.
struct Outcome
{
    bool done = false;
    QVariant value;
};

// QCoro::connect runs the task without awaiting it inline. The callback holds its own copy of the
// shared pointer, so the Outcome lives past this function and is filled whenever the task
// completes.
std::shared_ptr<Outcome> track(QCoro::Task<QVariant> &&task, QObject *context)
{
    auto out = std::make_shared<Outcome>();
    QCoro::connect(std::move(task), context, [out](const QVariant &v) {
        out->done = true;
        out->value = v;
    });
    return out;
}

// Searches every tk::Button below the dialog and returns the first whose text matches exactly, or
// nullptr. The labels in each test are distinct, so the first match is the action wanted.
tk::Button *actionNamed(tk::Dialog *d, const QString &text)
{
    for (auto *b : d->findChildren<tk::Button *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Pixels of a menu entry's text (right of its icon) that are close to colour.
int pixelsNear(const QImage &image, const QRect &row, const QColor &colour)
{
    int count = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left() + 56; x <= row.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when the summed absolute RGB differences are under 60. For example,
            // 19 off in each channel sums to 57 and counts, while 20 off in each sums to 60 and
            // does not. Alpha is ignored.
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 60)
                ++count;
        }
    }
    return count;
}

// More than one menu with this object name can sit under one anchor, for instance after a menu is
// opened twice, so only a visible one is returned. It returns nullptr until one shows, which lets
// QTRY_VERIFY poll on it.
QMenu *visibleMenu(QWidget *anchor)
{
    for (QMenu *m : anchor->findChildren<QMenu *>(u"tkPopupMenu"_s))
        if (m->isVisible())
            return m;
    return nullptr;
}

} // namespace

class TestModal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dialogGivesTheActionResult();
    void dialogClosedOtherwiseGivesNone_data();
    void dialogClosedOtherwiseGivesNone();
    void dialogIgnoresScrimWhenNotDismissible();
    void dialogWidthStaysInRange_data();
    void dialogWidthStaysInRange();
    void actionThatKeepsTheDialogOpen();
    void alertDialogHelper();
    void dialogFocusesItsTextField();
    void sheetResultAndDismiss();
    void overlayKeepsTheScreensTheme();
    void popupMenuGivesChoiceOrNone();
    void popupMenuPaintsDestructiveEntryInErrorColour();
};

void TestModal::initTestCase()
{
    // Turned off for the whole run, so that geometry read right after open() already has its final
    // layout.
    tk::setAnimationsEnabled(false);
}

void TestModal::dialogGivesTheActionResult()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // QPointer lets the test observe the dialog deleting itself once it has given its result.
    QPointer<tk::Dialog> d = new tk::Dialog(&window);
    d->setTitle(u"Delete file?"_s);
    d->setText(u"a.txt will be deleted."_s);
    // The third argument is the value open() yields when this action is pressed, so Delete gives
    // true.
    d->addAction(u"Cancel"_s, tk::ButtonVariant::text, false);
    d->addAction(u"Delete"_s, tk::ButtonVariant::text, true);
    auto out = track(d->open(), this);
    QVERIFY(d->isVisible());
    // While open, the dialog is the window's topmost overlay. Once it completes, topmostOf must
    // return nullptr again.
    QCOMPARE(tk::ModalOverlay::topmostOf(&window), d.data());
    QTest::mouseClick(actionNamed(d, u"Delete"_s), Qt::LeftButton);
    QTRY_VERIFY(out->done);
    QCOMPARE(out->value, QVariant(true));
    // The dialog goes away some time after the result arrives, not inside the click, so QTRY polls
    // until the pointer nulls.
    QTRY_VERIFY(d.isNull());
    QCOMPARE(tk::ModalOverlay::topmostOf(&window), nullptr);
}

void TestModal::dialogClosedOtherwiseGivesNone_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("scrim tap") << u"scrim"_s;
    QTest::newRow("escape") << u"escape"_s;
    QTest::newRow("window closed") << u"window"_s;
}

// Every way of closing without pressing an action must still finish the task with an invalid
// value. The window is on the heap so the "window" row can delete it while the dialog is open; the
// other rows delete it at the end.
void TestModal::dialogClosedOtherwiseGivesNone()
{
    QFETCH(QString, how);
    auto *window = new QWidget;
    window->resize(800, 600);
    window->show();
    auto *d = new tk::Dialog(window);
    d->setText(u"Really?"_s);
    d->addAction(u"No"_s, tk::ButtonVariant::text, false);
    d->addAction(u"Yes"_s, tk::ButtonVariant::filled, true);
    auto out = track(d->open(), this);
    if (how == u"scrim")
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(10, 10));
    else if (how == u"escape")
        QTest::keyClick(d, Qt::Key_Escape);
    else
        delete window;
    QTRY_VERIFY(out->done);
    QVERIFY(!out->value.isValid());
    if (how != u"window")
        delete window;
}

// With setBarrierDismissible(false), neither a scrim click nor Escape completes the task. The 20
// ms wait lets any queued close run before the test asserts that nothing happened. done() called
// from code still closes the dialog, and its argument becomes the result.
void TestModal::dialogIgnoresScrimWhenNotDismissible()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QPointer<tk::Dialog> d = new tk::Dialog(&window);
    d->setBarrierDismissible(false);
    auto out = track(d->open(), this);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(d, Qt::Key_Escape);
    QTest::qWait(20);
    QVERIFY(!out->done);
    QVERIFY(d);
    d->done(u"closed by code"_s);
    QTRY_VERIFY(out->done);
    QCOMPARE(out->value, QVariant(u"closed by code"_s));
}

void TestModal::dialogWidthStaysInRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << u"Ok?"_s;
    QTest::newRow("long") << QString(u"A long sentence that wraps over several lines. "_s).repeated(12);
}

void TestModal::dialogWidthStaysInRange()
{
    QFETCH(QString, text);
    QWidget window;
    window.resize(1280, 720);
    window.show();
    auto *d = new tk::Dialog(&window);
    d->setTitle(u"Title"_s);
    d->setText(text);
    d->addAction(u"Close"_s, tk::ButtonVariant::text);
    d->open();
    const QRect panel = d->panel()->geometry();
    // The width stays between 280 and 560 whether the text is three characters or a dozen wrapped
    // sentences.
    QVERIFY2(panel.width() >= 280 && panel.width() <= 560, qPrintable(QString::number(panel.width())));
    QVERIFY(d->rect().contains(panel));
    // Centres are compared in buckets of 10 pixels after integer division: 640 and 645 both give
    // 64 and pass.
    QCOMPARE(panel.center().x() / 10, d->rect().center().x() / 10);
    // Nothing tracks this dialog's task, so dismiss() closes it before the window goes out of
    // scope.
    d->dismiss();
}

void TestModal::actionThatKeepsTheDialogOpen()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QPointer<tk::Dialog> d = new tk::Dialog(&window);
    auto *field = new tk::TextField;
    d->setContent(field);
    int pressed = 0;
    tk::Dialog *raw = d;
    // Pressing this action does not close the dialog by itself. The callback decides, calling
    // done() only when the trimmed text is non-empty, so "  docs " yields "docs".
    d->addAction(u"Create"_s, tk::ButtonVariant::text, {}, [&pressed, field, raw] {
        ++pressed;
        if (!field->text().trimmed().isEmpty())
            raw->done(field->text().trimmed());
    }, false);
    auto out = track(d->open(), this);
    QTest::mouseClick(actionNamed(d, u"Create"_s), Qt::LeftButton);
    // Gives a close, if one were queued, time to reach the task before the test checks that the
    // dialog is still open.
    QTest::qWait(10);
    QCOMPARE(pressed, 1);
    QVERIFY(!out->done);
    field->setText(u"  docs "_s);
    QTest::mouseClick(actionNamed(d, u"Create"_s), Qt::LeftButton);
    QTRY_VERIFY(out->done);
    QCOMPARE(out->value, QVariant(u"docs"_s));
}

void TestModal::alertDialogHelper()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    tk::AlertDialogOptions o;
    o.title = u"Logout"_s;
    o.text = u"Sign out now?"_s;
    o.objectName = u"logoutDialog"_s;
    // Each DialogAction pairs a label with the value pressing it gives, so Cancel completes the
    // task with false. objectName lets the test find the built dialog among the window's children.
    o.actions = {tk::DialogAction(u"Cancel"_s, false), tk::DialogAction(u"Logout"_s, true, tk::ButtonVariant::filled, QColor(0xFFDC2626))};
    auto out = track(tk::showAlertDialog(&window, o), this);
    auto *d = window.findChild<tk::Dialog *>(u"logoutDialog"_s);
    QVERIFY(d);
    QTest::mouseClick(actionNamed(d, u"Cancel"_s), Qt::LeftButton);
    QTRY_VERIFY(out->done);
    QCOMPARE(out->value, QVariant(false));
}

void TestModal::dialogFocusesItsTextField()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Focus can only move into the dialog after the window is active. It lands on the line edit
    // inside tk::TextField, not on the wrapper.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *d = new tk::Dialog(&window);
    auto *field = new tk::TextField;
    d->setContent(field);
    d->open();
    QTRY_COMPARE(QApplication::focusWidget(), field->lineEdit());
    d->dismiss();
}

void TestModal::sheetResultAndDismiss()
{
    QWidget window;
    window.resize(1000, 700);
    window.show();
    auto *sheet = new tk::BottomSheet(&window);
    auto *upload = new tk::Button(u"Upload File"_s, tk::ButtonVariant::text);
    sheet->contentLayout()->addWidget(upload);
    // A sheet has no actions of its own; the content calls done() to give its result.
    QObject::connect(upload, &QPushButton::clicked, sheet, [sheet] { sheet->done(u"upload"_s); });
    auto out = track(sheet->open(), this);
    const QRect g = sheet->sheet()->geometry();
    // The sheet is at most 640 wide and rests on the overlay's bottom edge. Its height is capped
    // at 700 * 9 / 16 = 393 by integer division.
    QVERIFY(g.width() <= 640);
    QCOMPARE(g.bottom(), sheet->rect().bottom());
    QVERIFY(g.height() <= 700 * 9 / 16);
    QVERIFY(sheet->findChild<QWidget *>(u"tkDragHandle"_s)->isVisible());
    QTest::mouseClick(upload, Qt::LeftButton);
    QTRY_VERIFY(out->done);
    QCOMPARE(out->value, QVariant(u"upload"_s));

    auto *again = new tk::BottomSheet(&window);
    again->contentLayout()->addWidget(new tk::Button(u"x"_s));
    auto none = track(again->open(), this);
    // A tap at (5, 5) lands on the scrim above the sheet and completes the task with no value.
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(none->done);
    QVERIFY(!none->value.isValid());
}

void TestModal::overlayKeepsTheScreensTheme()
{
    tk::applyApplicationTheme(tk::Theme::fromSeed(QColor(0xFF1A1A2E), tk::Brightness::light));
    QWidget window;
    window.resize(800, 600);
    auto *darkScreen = new QWidget(&window);
    tk::applyTheme(darkScreen, tk::Theme::fromSeed(QColor(0xFFFDA401), tk::Brightness::dark));
    window.show();
    // A dialog takes the theme of the widget it is opened from: the dark subtree gives a dark
    // panel, while the plain window gives the application's light theme.
    auto *fromDark = new tk::Dialog(darkScreen);
    QVERIFY(tk::Theme::of(fromDark->panel()).isDark());
    auto *fromWindow = new tk::Dialog(&window);
    QVERIFY(!tk::Theme::of(fromWindow->panel()).isDark());
    fromDark->dismiss();
    fromWindow->dismiss();
}

void TestModal::popupMenuGivesChoiceOrNone()
{
    QWidget window;
    window.resize(600, 400);
    auto *anchor = new tk::Button(u"more"_s, tk::ButtonVariant::text, &window);
    window.show();
    std::vector<tk::MenuItem> items{{u"Open"_s, u"open"_s}, {u"Delete"_s, u"delete"_s, u"delete"_s, QColor(0xFFF44336)}};
    // The menu is built as a child of the anchor named tkPopupMenu. Triggering its second action
    // and then hiding it completes the task with that entry's value.
    auto chosen = track(tk::showPopupMenu(anchor, items), this);
    QMenu *menu = anchor->findChild<QMenu *>(u"tkPopupMenu"_s);
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 2);
    menu->actions().at(1)->trigger();
    menu->hide();
    QTRY_VERIFY(chosen->done);
    QCOMPARE(chosen->value, QVariant(u"delete"_s));

    auto none = track(tk::showPopupMenu(anchor, items), this);
    menu = nullptr;
    // The first menu may still be a child of the anchor, so only the visible one is taken.
    for (QMenu *m : anchor->findChildren<QMenu *>(u"tkPopupMenu"_s))
        if (m->isVisible())
            menu = m;
    QVERIFY(menu);
    menu->hide();
    QTRY_VERIFY(none->done);
    QVERIFY(!none->value.isValid());
}

// The one style sheet colours every entry alike; a destructive entry's text must still come out in
// the error colour, at rest and under the pointer, while plain menus keep the theme's text colour.
void TestModal::popupMenuPaintsDestructiveEntryInErrorColour()
{
    const tk::Theme theme;
    // The default theme is applied application-wide, so its error and onSurface colours are what
    // the menu must paint.
    tk::applyApplicationTheme(theme);
    const QColor error = theme.colorScheme.error;
    const QColor text = theme.colorScheme.onSurface;
    QWidget window;
    window.resize(600, 400);
    auto *anchor = new tk::Button(u"more"_s, tk::ButtonVariant::text, &window);
    window.show();
    tk::MenuItem remove(u"Delete everything"_s, u"delete"_s, u"delete"_s);
    remove.destructive = true;
    std::vector<tk::MenuItem> items{{u"Open the file"_s, u"open"_s, u"visibility"_s}, remove};
    auto chosen = track(tk::showPopupMenu(anchor, items), this);
    QMenu *menu = nullptr;
    // The assignment sits inside QTRY so the lookup is retried until a menu shows.
    QTRY_VERIFY((menu = visibleMenu(anchor)));
    const QRect openRow = menu->actionGeometry(menu->actions().at(0));
    const QRect deleteRow = menu->actionGeometry(menu->actions().at(1));

    QImage shot = menu->grab().toImage();
    QCOMPARE(pixelsNear(shot, openRow, error), 0);
    QVERIFY(pixelsNear(shot, openRow, text) > 20);
    QVERIFY2(pixelsNear(shot, deleteRow, error) > 20, "the destructive entry's text is not in the error colour");
    QCOMPARE(pixelsNear(shot, deleteRow, text), 0);

    // The highlighted state is painted separately, so each entry is made active and the menu is
    // grabbed again.
    menu->setActiveAction(menu->actions().at(1));
    shot = menu->grab().toImage();
    QVERIFY(pixelsNear(shot, deleteRow, error) > 20);
    menu->setActiveAction(menu->actions().at(0));
    shot = menu->grab().toImage();
    QVERIFY(pixelsNear(shot, openRow, text) > 20);
    QCOMPARE(pixelsNear(shot, openRow, error), 0);
    menu->hide();
    QTRY_VERIFY(chosen->done);

    // A plain menu (a text field's own, say) still gets the theme's text colour, also when highlighted.
    QMenu plain(&window);
    QAction *entry = plain.addAction(u"Select all the text"_s);
    plain.popup(window.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(plain.isVisible());
    plain.setActiveAction(entry);
    shot = plain.grab().toImage();
    // A plain menu's entry has no icon gap. Widening the rect 40 pixels to the left moves
    // pixelsNear's scan start from left + 56 to left + 16, where this entry's text begins.
    QVERIFY(pixelsNear(shot, plain.actionGeometry(entry).adjusted(-40, 0, 0, 0), text) > 20);
    plain.hide();
    // Clears the application-wide style sheet so its rules do not reach later tests.
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestModal)
#include "tst_modal.moc"
