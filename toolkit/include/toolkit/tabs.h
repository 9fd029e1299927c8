#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"
#include "toolkit/icon.h"

#include <QTabBar>
#include <QWidget>

class QHBoxLayout;
class QVariantAnimation;

namespace tk {

// Material 3 primary tabs on QTabBar: 48 high, tabs share the width, the selected label in
// primary with a 3-high rounded indicator under it that slides to the new tab.
class TOOLKIT_EXPORT TabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TabBar(QWidget *parent = nullptr);

    // A tab with a Material icon above (or without icon, just) the label.
    int addTab(const QString &label, const QString &iconName = {});

    QSize tabSizeHint(int index) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshIcons();
    QRectF indicatorFor(int index) const;
    QStringList _icons;
    QVariantAnimation *_slide;
    QRectF _indicator;
    int _shown = -1;
    bool _refreshing = false;
};

// A bottom navigation bar: 80 high, destinations sharing the width, each an icon with a label;
// the selected one has a 64 x 32 pill behind its filled icon.
class TOOLKIT_EXPORT NavigationBar : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationBar(QWidget *parent = nullptr);

    // selectedIcon empty: the same icon when selected. unselectedStyle: how the icon is drawn
    // while its destination is not selected (outlined where that font is installed); the
    // selected icon is always filled.
    int addDestination(const QString &icon, const QString &label, const QString &selectedIcon = {},
                       IconStyle unselectedStyle = IconStyle::filled);
    void setDestinationLabel(int index, const QString &label);
    void setCurrentIndex(int index);
    int currentIndex() const { return _current; }
    int count() const;
    QWidget *destination(int index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // Emitted when the user chooses a destination (also when it is the current one).
    void destinationSelected(int index);
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Destination;
    QHBoxLayout *_row;
    QList<Destination *> _items;
    int _current = -1;
};

} // namespace tk
