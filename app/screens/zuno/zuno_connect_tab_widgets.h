#pragma once

#include <QColor>
#include <QCoroTask>
#include <QLayout>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace tk {
class Card;
class Label;
} // namespace tk

// Pieces shared by the Connect tab and the storage plans screen.
namespace ZunoConnectUi {

// True while w is not let go of by its screen (ZunoConnectTab::discardedProperty) and the screen
// is still shown (tk::Navigator::isStillShown).
bool isShown(const QWidget *w);

// Calls rebuild when the theme or the language of w changes and, with onShow, each time w comes on
// screen; never from inside a call of its own. The filter belongs to owner.
void rebuildOnChange(QWidget *w, QObject *owner, std::function<void()> rebuild, bool onShow = false);

// The grey of secondary texts on the light or dark theme.
QColor grey(bool dark);

// A label of the given pixel size and weight that wraps its text.
tk::Label *text(const QString &objectName, int pixelSize, int weight, QWidget *parent = nullptr);

// A row with an icon in the accent colour and a bold title, the head of every card.
QWidget *cardHeading(const QString &objectName, const QString &iconName, tk::Label **title, QWidget *parent = nullptr);

// A yes/no question with a bold title, a cancel text button and a filled confirm button; true only
// when confirm was pressed (closing it any other way is no). The buttons are named objectName +
// "Cancel" and "Confirm".
QCoro::Task<bool> confirm(const QWidget *context, QString objectName, QString title, QString body, QString cancel,
                          QString ok);

} // namespace ZunoConnectUi

// Lays its items out in rows, left to right, and starts a new row where the next one does not fit.
class ZunoWrapLayout : public QLayout
{
public:
    explicit ZunoWrapLayout(QWidget *parent = nullptr, int spacing = 8, int runSpacing = 8);
    ~ZunoWrapLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _spacing;
    int _runSpacing;
};
