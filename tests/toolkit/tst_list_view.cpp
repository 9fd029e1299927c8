// The list for many rows: only the rows in view are painted, taps on a row and on its trailing
// button are told apart, the keyboard reaches both, and the room below the last row is scrollable.
#include "toolkit/list_row_delegate.h"
#include "toolkit/list_view.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

enum Role { SubtitleRole = Qt::UserRole + 1, IconRole, TrailingRole, ButtonRole };

// Counts the rows it is asked to paint.
class CountingDelegate : public tk::ListRowDelegate
{
public:
    using tk::ListRowDelegate::ListRowDelegate;
    mutable QSet<int> painted;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painted.insert(index.row());
        tk::ListRowDelegate::paint(painter, option, index);
    }
};

std::unique_ptr<QStandardItemModel> rows(int count)
{
    auto model = std::make_unique<QStandardItemModel>();
    for (int i = 0; i < count; ++i) {
        auto *item = new QStandardItem(u"row %1"_s.arg(i));
        item->setData(u"subtitle"_s, SubtitleRole);
        item->setData(u"description"_s, IconRole);
        const bool button = i % 2 == 1; // odd rows carry a menu button, even rows a plain chevron
        item->setData(button ? u"more_vert"_s : u"chevron_right"_s, TrailingRole);
        item->setData(button, ButtonRole);
        model->appendRow(item);
    }
    return model;
}

tk::ListRowDelegate::Roles roles()
{
    tk::ListRowDelegate::Roles r;
    r.subtitle = SubtitleRole;
    r.leadingIcon = IconRole;
    r.trailingIcon = TrailingRole;
    r.trailingIsButton = ButtonRole;
    return r;
}

} // namespace

class TestListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paintsOnlyTheRowsInView()
    {
        auto model = rows(10000);
        tk::ListView view;
        auto *counting = new CountingDelegate(&view);
        counting->setRoles(roles());
        view.setItemDelegate(counting);
        view.setModel(model.get());
        view.resize(400, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(!counting->painted.isEmpty());
        // 640 / 64 rows fit; a handful more at most.
        QVERIFY2(counting->painted.size() <= 12, qPrintable(QString::number(counting->painted.size())));
        counting->painted.clear();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QTRY_VERIFY(counting->painted.contains(9999));
        QVERIFY(counting->painted.size() <= 12);
    }

    void bottomPaddingIsScrollable()
    {
        auto model = rows(20);
        tk::ListView view;
        view.rowDelegate()->setRoles(roles());
        view.setModel(model.get());
        view.resize(400, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int plain = view.verticalScrollBar()->maximum();
        view.setBottomPadding(88);
        QTRY_COMPARE(view.verticalScrollBar()->maximum(), plain + 88);
        // Rows that fit, but not with the room below them: the room alone scrolls (and the scroll
        // bar that appears for it does not take itself away again).
        auto nine = rows(9);
        view.setModel(nine.get());
        QTRY_COMPARE(view.verticalScrollBar()->maximum(), 9 * 64 + 88 - view.viewport()->height());
        // A short list with room to spare does not scroll at all.
        auto few = rows(3);
        view.setModel(few.get());
        QTRY_COMPARE(view.verticalScrollBar()->maximum(), 0);
    }

    // A long list is laid out in batches between events; with room below its rows its scroll
    // range covers every row from the first batch on, so the scroll bar does not shrink as they come.
    void longListScrollsWholeFromTheStart()
    {
        constexpr int count = 20000;
        auto model = rows(count);
        tk::ListView view;
        view.rowDelegate()->setRoles(roles());
        view.setBottomPadding(88);
        view.resize(400, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setModel(model.get());
        view.doItemsLayout();
        const int whole = count * 64 + 88 - view.viewport()->height();
        QCOMPARE(view.verticalScrollBar()->maximum(), whole);
        view.verticalScrollBar()->setValue(whole);
        QTRY_COMPARE(view.indexAt(QPoint(10, view.viewport()->height() - 88 - 10)).row(), count - 1);
        QCOMPARE(view.verticalScrollBar()->maximum(), whole);
    }

    void tapsRowsAndButtons()
    {
        auto model = rows(10);
        tk::ListView view;
        view.rowDelegate()->setRoles(roles());
        view.setModel(model.get());
        view.resize(400, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy rowsTapped(&view, &tk::ListView::rowTriggered);
        QSignalSpy buttons(&view, &tk::ListView::trailingTriggered);

        const QModelIndex withButton = model->index(1, 0);
        const QRect button = view.trailingButtonRect(withButton);
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button.center());
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first().at(0).toModelIndex(), withButton);
        QCOMPARE(buttons.first().at(1).toRect(), button);
        QCOMPARE(rowsTapped.size(), 0);

        // The same row away from its button, and a row whose chevron is no button.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(withButton).center());
        const QModelIndex plain = model->index(2, 0);
        QVERIFY(view.trailingButtonRect(plain).isEmpty());
        const QRect plainRow = view.visualRect(plain);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(plainRow.right() - 30, plainRow.center().y()));
        QCOMPARE(rowsTapped.size(), 2);
        QCOMPARE(rowsTapped.at(1).at(0).toModelIndex(), plain);
        QCOMPARE(buttons.size(), 1);

        // The keyboard: Enter opens the current row, the menu key its button (rows with one only).
        view.setFocus();
        view.setCurrentIndex(withButton);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(rowsTapped.size(), 3);
        QTest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(buttons.size(), 2);
        view.setCurrentIndex(plain);
        QTest::keyClick(&view, Qt::Key_Menu);
        QCOMPARE(buttons.size(), 2);
        QVERIFY(view.showsKeyboardFocus());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, plainRow.center());
        QVERIFY(!view.showsKeyboardFocus()); // a click does not leave a keyboard mark behind
    }

    void f5Refreshes()
    {
        auto model = rows(3);
        tk::ListView view;
        view.setModel(model.get());
        int runs = 0;
        view.setRefreshHandler([&runs]() -> QCoro::Task<> {
            ++runs;
            return []() -> QCoro::Task<> { co_return; }();
        });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_F5);
        QCOMPARE(runs, 1);
        QTRY_VERIFY(!view.isRefreshing());
    }

    // Only a drag down far enough, from the top, refreshes.
    void pullRefreshes()
    {
        auto model = rows(3);
        tk::ListView view;
        view.setModel(model.get());
        view.resize(300, 400);
        int runs = 0;
        view.setRefreshHandler([&runs]() -> QCoro::Task<> {
            ++runs;
            return []() -> QCoro::Task<> { co_return; }();
        });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto drag = [&view](int by) {
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(150, 20));
            QTest::mouseMove(view.viewport(), QPoint(150, 20 + by));
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(150, 20 + by));
        };
        drag(30);
        QCOMPARE(runs, 0);
        drag(120);
        QCOMPARE(runs, 1);
        QTRY_VERIFY(!view.isRefreshing());
    }
};

QTEST_MAIN(TestListView)
#include "tst_list_view.moc"
