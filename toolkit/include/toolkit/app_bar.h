#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tk {

class IconButton;
class Label;

// A small top app bar: 64 high, leading control, title (text or widget), actions at the end.
// Colours default to the theme's app-bar colours. With automatic back (the default) it shows
// a back arrow when its route has a route below it in its navigator; the arrow pops it.
class TOOLKIT_EXPORT AppBar : public QWidget
{
    Q_OBJECT
public:
    explicit AppBar(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Takes ownership; replaces the text title.
    void setTitleWidget(QWidget *title);
    Label *titleLabel() const { return _title; }
    void setCenterTitle(bool center);

    // Takes ownership; replaces the automatic back arrow.
    void setLeading(QWidget *leading);
    // Convenience: an icon button as leading control.
    IconButton *setLeadingIcon(const QString &iconName, std::function<void()> onClicked, const QString &tooltip = {});
    void setAutomaticBack(bool automatic);

    // Appends w to the actions (takes ownership).
    void addAction(QWidget *w);
    IconButton *addActionIcon(const QString &iconName, const QString &tooltip, std::function<void()> onClicked);

    void setBackground(const ColorRef &color);
    void setForeground(const ColorRef &color);
    void setElevation(std::optional<qreal> elevation);
    void setBarHeight(int height);

    QColor foreground() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void updateBack();

    QHBoxLayout *_row;
    QWidget *_leadingSlot;
    QWidget *_leading = nullptr;
    IconButton *_back = nullptr;
    QWidget *_titleSlot;
    Label *_title;
    QWidget *_titleWidget = nullptr;
    QHBoxLayout *_actions;
    ColorRef _background, _foreground;
    std::optional<qreal> _elevation;
    int _height = 64;
    bool _automaticBack = true;
    bool _center = false;
    bool _refreshing = false;
};

} // namespace tk
