#pragma once

// Small widgets of the drive dashboard: a text that can be tapped, and the Drive tab's storage strip.

#include "models/drive_formats.h"

#include <toolkit/card.h>
#include <toolkit/label.h>

class QHBoxLayout;

namespace tk {
class Button;
class IconView;
class LinearProgress;
} // namespace tk

// A text that acts as a button when tappable: pointer cursor, keyboard focus, Enter or Space.
class DashboardTapLabel : public tk::Label
{
    Q_OBJECT

public:
    explicit DashboardTapLabel(const QString &text, tk::TextRole role, QWidget *parent = nullptr);

    void setTappable(bool tappable);
    bool isTappable() const { return _tappable; }

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool _tappable = false;
    bool _pressed = false;
};

// The storage strip: the site's name (and its visit button), a bar of the storage used against the
// plan, the figures, and the plan's badge.
class DashboardStorageStrip : public tk::Card
{
    Q_OBJECT

public:
    explicit DashboardStorageStrip(QWidget *parent = nullptr);

    struct Content
    {
        QString siteName;
        bool hasIndex = false;
        DriveFormats::StorageFigures figures;
        QString planCode;
        QString planLabel; // "Storage plan", which names the badge for assistive technology
        QString visitLabel;
        bool isDark = false;
        QColor primary;
    };
    void setContent(const Content &content);

    tk::Button *visitButton() const { return _visit; }
    DashboardTapLabel *badge() const { return _badge; }

Q_SIGNALS:
    void visitRequested();
    void planRequested();

private:
    tk::IconView *_icon;
    tk::Label *_site;
    tk::Button *_visit;
    tk::LinearProgress *_bar;
    tk::Label *_figures;
    DashboardTapLabel *_badge;
};
