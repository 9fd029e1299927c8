#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QAbstractButton>

class QHBoxLayout;

namespace tk {

class Label;

// A list row: 56 high with one line, 72 with a subtitle; leading widget (icon, avatar),
// title, subtitle and trailing widget; 16 side padding. Clickable by default (hover and press
// layers, Enter/Space, the clicked() signal of QAbstractButton).
class TOOLKIT_EXPORT ListTile : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ListTile(const QString &title = {}, const QString &subtitle = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);   // empty: one-line tile
    Label *titleLabel() const { return _title; }
    Label *subtitleLabel() const { return _subtitle; }
    // Take ownership, replacing an earlier one; nullptr removes.
    void setLeading(QWidget *w);
    void setTrailing(QWidget *w);
    QWidget *leading() const { return _leading; }
    QWidget *trailing() const { return _trailing; }
    // Convenience: a 24 px icon as leading control.
    void setLeadingIcon(const QString &iconName, const ColorRef &color = {});
    void setClickable(bool clickable);
    bool isClickable() const { return _clickable; }
    void setContentPadding(int horizontal);
    void setBackground(const ColorRef &color);   // default none (transparent)

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateHeight();

    QHBoxLayout *_row;
    QWidget *_leading = nullptr;
    QWidget *_trailing = nullptr;
    Label *_title;
    Label *_subtitle;
    ColorRef _background;
    bool _clickable = true;
    bool _hover = false;
};

} // namespace tk
