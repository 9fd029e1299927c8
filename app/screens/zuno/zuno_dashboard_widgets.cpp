/*
 * Two widgets for the drive dashboard. DashboardTapLabel makes a label act as a button once
 * setTappable(true) is called: it gets a pointer cursor, tab focus, an accessible press action and
 * a painted focus ring. It emits tapped for a left click released inside it, or for Enter, Return
 * or Space. DashboardStorageStrip lays out a card once in its constructor: icon, site name, a
 * hidden visit button, a progress bar, the figures and a tappable plan badge. setContent restyles
 * all of these from one Content value and may be called again and again. The strip forwards the
 * visit button's click as visitRequested and the badge's tap as planRequested.
 */
#include "screens/zuno/zuno_dashboard_widgets.h"

#include "theme/vantry_theme.h"

#include <toolkit/accessibility.h>
#include <toolkit/button.h>
#include <toolkit/icon.h>
#include <toolkit/progress.h>
#include <toolkit/theme.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// One height shared by the visit button and the site label's minimum height, so that both give the
// top row the same height.
constexpr int visitHeight = 30;
} // namespace

DashboardTapLabel::DashboardTapLabel(const QString &text, tk::TextRole role, QWidget *parent)
    : tk::Label(text, role, parent)
{
    setTextFormat(Qt::PlainText);
    // The accessible name is taken from the constructor's text only. Later setText calls leave it
    // unchanged, which is why setContent sets both.
    setAccessibleName(text);
}

void DashboardTapLabel::setTappable(bool tappable)
{
    // Tappability can be switched both ways. Turning it off removes focus and passes an empty
    // function, which clears the accessible press action.
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
    // A screen reader's press taps it too.
    tk::setAccessiblePress(this, tappable ? std::function<void()>([this] { Q_EMIT tapped(); }) : std::function<void()>());
}

void DashboardTapLabel::mousePressEvent(QMouseEvent *event)
{
    // A press is remembered only for the left button on a tappable label. Any other press clears
    // an earlier one.
    _pressed = _tappable && event->button() == Qt::LeftButton;
    tk::Label::mousePressEvent(event);
}

void DashboardTapLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // _pressed is cleared before anything else so that every release ends the gesture. tapped
    // fires only if the press was remembered and the pointer is still inside the label, so
    // dragging off before release cancels the tap.
    const bool wasPressed = _pressed;
    _pressed = false;
    tk::Label::mouseReleaseEvent(event);
    if (wasPressed && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void DashboardTapLabel::keyPressEvent(QKeyEvent *event)
{
    // Enter, Return and Space are accepted and emit tapped. Every other key, including Tab, goes
    // to the base label, so focus still moves normally.
    if (_tappable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        event->accept();
        Q_EMIT tapped();
        return;
    }
    tk::Label::keyPressEvent(event);
}

void DashboardTapLabel::paintEvent(QPaintEvent *event)
{
    tk::Label::paintEvent(event);
    // The ring is drawn after the label's own painting so it lies on top. Its pen is the text
    // colour at half opacity. The rectangle is inset by half a pixel so that the 1-pixel pen lands
    // on whole pixels inside the widget.
    if (_tappable && hasFocus()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tk::withOpacity(palette().color(QPalette::WindowText), 0.5), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

DashboardStorageStrip::DashboardStorageStrip(QWidget *parent) : tk::Card(parent)
{
    setObjectName(u"zunoStorageStrip"_s);
    setRadius(16);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 12, 14);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    _icon = new tk::IconView(u"cloud_queue"_s, 20);
    _icon->setObjectName(u"zunoStripIcon"_s);
    top->addWidget(_icon, 0, Qt::AlignVCenter);
    _site = new tk::Label(QString(), tk::TextRole::titleSmall);
    _site->setObjectName(u"zunoStripSite"_s);
    _site->setTextFormat(Qt::PlainText);
    _site->setWeight(QFont::DemiBold);
    _site->setElided(true);
    // As high as the visit button, so that the strip keeps its height in folders without it.
    _site->setMinimumHeight(visitHeight);
    top->addWidget(_site, 1, Qt::AlignVCenter);
    _visit = new tk::Button(QString(), tk::ButtonVariant::text);
    _visit->setObjectName(u"zunoVisitSite"_s);
    _visit->setButtonHeight(visitHeight);
    _visit->setHorizontalPadding(10);
    // Stays hidden until setContent is given a site with an index.
    _visit->hide();
    connect(_visit, &QPushButton::clicked, this, &DashboardStorageStrip::visitRequested);
    top->addWidget(_visit, 0, Qt::AlignVCenter);
    column->addLayout(top);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 4, 0);
    bottom->setSpacing(12);
    _bar = new tk::LinearProgress;
    _bar->setObjectName(u"zunoStorageBar"_s);
    _bar->setBarHeight(5);
    bottom->addWidget(_bar, 1, Qt::AlignVCenter);
    _figures = new tk::Label(QString(), tk::TextRole::labelMedium);
    _figures->setObjectName(u"zunoStorageFigures"_s);
    _figures->setTextFormat(Qt::PlainText);
    _figures->setColor(tk::ColorRole::onSurfaceVariant);
    bottom->addWidget(_figures, 0, Qt::AlignVCenter);
    _badge = new DashboardTapLabel(QString(), tk::TextRole::labelSmall);
    _badge->setObjectName(u"zunoPlanBadge"_s);
    _badge->setWeight(QFont::ExtraBold);
    // The badge is always tappable. Its taps become planRequested.
    _badge->setTappable(true);
    connect(_badge, &DashboardTapLabel::tapped, this, &DashboardStorageStrip::planRequested);
    bottom->addWidget(_badge, 0, Qt::AlignVCenter);
    column->addLayout(bottom);
}

void DashboardStorageStrip::setContent(const Content &content)
{
    // The card colour is set on every call because the theme arrives in Content rather than being
    // read here.
    setColor(content.isDark ? QColor::fromRgba(0xFF242424) : QColor(Qt::white));
    // Near-full storage turns the bar and the badge red. The icon and the visit button keep the
    // primary colour either way.
    const QColor accent = content.figures.nearFull ? VantryTheme::errorRed() : content.primary;
    // The cloud outline: the outlined font's cloud, else the filled font's outline of one.
    const bool outlinedCloud = !content.hasIndex && tk::Icon::hasOutlined(u"cloud"_s);
    // With an index the icon is "public". Otherwise it is "cloud" in the outlined style if that
    // font has it, else the filled "cloud_queue".
    _icon->setName(content.hasIndex ? u"public"_s : outlinedCloud ? u"cloud"_s : u"cloud_queue"_s);
    _icon->setIconStyle(outlinedCloud ? tk::IconStyle::outlined : tk::IconStyle::filled);
    _icon->setColor(content.primary);
    _site->setText(content.siteName);
    _site->setAccessibleName(content.siteName);
    _visit->setText(content.visitLabel);
    _visit->setAccessibleName(content.visitLabel);
    _visit->setForeground(content.primary);
    _visit->setVisible(content.hasIndex);
    // The bar clamps a negative ratio to 0. The spoken percentage is rounded: a ratio of 0.456
    // gives qRound(45.6) = 46, read as "46 %".
    _bar->setValue(content.figures.ratio < 0 ? 0.0 : content.figures.ratio);
    _bar->setColor(accent);
    // The track is white on dark and black on light, each at 8% opacity.
    _bar->setTrackColor(tk::withOpacity(content.isDark ? QColor(Qt::white) : QColor(Qt::black), 0.08));
    _bar->setAccessibleName(QString::number(qRound(content.figures.ratio * 100)) + u" %"_s);
    const QString figures =
        DriveFormats::formatBytes(content.figures.used) + u" / "_s + DriveFormats::formatBytes(content.figures.total);
    _figures->setText(figures);
    _figures->setAccessibleName(figures);
    const QString badge = content.planCode.toUpper();
    _badge->setText(badge);
    // With a planLabel of "Storage plan" and a code of "pro", the badge is read as "Storage plan:
    // PRO". An empty label leaves just "PRO".
    _badge->setAccessibleName(content.planLabel.isEmpty() ? badge : content.planLabel + u": "_s + badge);
    _badge->setColor(accent);
}
