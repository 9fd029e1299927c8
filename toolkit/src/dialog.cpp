/*
 * A modal dialog built on ModalOverlay: a rounded, shadowed panel centred in the window that
 * holds, from top to bottom, an optional icon, an optional title, one content widget and a row of
 * action buttons. Setters change that layout and run layoutPanel again while the dialog is open;
 * layoutPanel fits the panel between width and height bounds and the window's insets. Action
 * buttons end the dialog with their result through done(), and showAlertDialog builds a dialog
 * from options and returns the task from open(). Opening fades the scrim in; closing finishes at
 * once.
 */
#include "toolkit/dialog.h"

#include "toolkit/icon.h"
#include "toolkit/label.h"
#include "toolkit/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

constexpr int kInsetX = 40;   // least distance between the panel and the window's sides
// Least distance between the panel and the window's top and bottom.
constexpr int kInsetY = 24;

class DialogPanel : public QWidget
{
public:
    explicit DialogPanel(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme t = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // An invalid colour paints the theme's surfaceContainerHigh; the corner radius also comes
        // from the theme.
        p.setBrush(color.isValid() ? color : t.colorScheme.surfaceContainerHigh);
        p.drawRoundedRect(QRectF(rect()), t.radii.dialog, t.radii.dialog);
    }
};

} // namespace

Dialog::Dialog(const QWidget *context)
    : ModalOverlay(context)
{
    setObjectName(u"tkDialog"_s);
    // A child of the overlay, so its geometry is in overlay coordinates.
    auto *panel = new DialogPanel(this);
    panel->setObjectName(u"tkDialogPanel"_s);
    _panel = panel;
    _panelLayout = new QVBoxLayout(panel);
    _panelLayout->setContentsMargins(24, 24, 24, 24);
    _panelLayout->setSpacing(0);

    _icon = new IconView({}, 24, panel);
    _icon->setColor(ColorRole::secondary);
    _icon->hide();
    _panelLayout->addWidget(_icon, 0, Qt::AlignHCenter);

    _title = new Label({}, TextRole::headlineSmall, panel);
    _title->setObjectName(u"tkDialogTitle"_s);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->hide();
    _panelLayout->addWidget(_title);

    _actions = new QHBoxLayout;
    _actions->setContentsMargins(0, 24, 0, 0);
    _actions->setSpacing(8);
    // The stretch comes first, so actions added later sit at the trailing end of the row.
    _actions->addStretch(1);
    _panelLayout->addLayout(_actions);

    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    panel->setGraphicsEffect(shadow);
}

void Dialog::setTitle(const QString &title)
{
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
    // The bottom margin is set on every call; an empty title is hidden and takes no space.
    _title->setContentsMargins(0, 0, 0, 16);
}

void Dialog::setText(const QString &text)
{
    auto *label = new Label(text, TextRole::bodyMedium);
    label->setObjectName(u"tkDialogText"_s);
    label->setTextFormat(Qt::PlainText);
    label->setColor(ColorRole::onSurfaceVariant);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setContent(label);
}

void Dialog::setContent(QWidget *content)
{
    if (_content) {
        _content->hide();
        // Hidden at once but deleted later, so this can run from within a signal of the old
        // content.
        _content->deleteLater();
    }
    _content = content;
    if (content) {
        content->setParent(_panel);
        // Title, icon, content, then the actions row.
        _panelLayout->insertWidget(2, content, 1);
        content->show();
    }
    if (isOpen())
        layoutPanel();
}

void Dialog::setIcon(const QString &iconName)
{
    _icon->setName(iconName);
    _icon->setVisible(!iconName.isEmpty());
    _icon->setContentsMargins(0, 0, 0, 16);
    _title->setAlignment(iconName.isEmpty() ? Qt::AlignLeft : Qt::AlignHCenter);
}

Button *Dialog::addAction(const QString &text, ButtonVariant variant, QVariant result,
                          std::function<void()> onPressed, bool closes)
{
    auto *b = new Button(text, variant, _panel);
    _actions->addWidget(b);
    // With closes false the button only runs onPressed and the dialog stays open; result is
    // captured by value.
    connect(b, &QPushButton::clicked, this, [this, result, onPressed, closes] {
        if (onPressed)
            onPressed();
        if (closes)
            done(result);
    });
    return b;
}

void Dialog::addActionWidget(QWidget *action)
{
    if (!action)
        return;
    action->setParent(_panel);
    _actions->addWidget(action);
    action->show();
}

void Dialog::setWidthRange(int minWidth, int maxWidth)
{
    _minWidth = minWidth;
    // A maximum below the minimum is raised to it.
    _maxWidth = qMax(minWidth, maxWidth);
    if (isOpen())
        layoutPanel();
}

void Dialog::setMaximumPanelHeight(int height)
{
    _maxHeight = height;
    if (isOpen())
        layoutPanel();
}

void Dialog::setFillMaximum(bool fill)
{
    _fill = fill;
    if (isOpen())
        layoutPanel();
}

void Dialog::setBare(bool bare)
{
    _panelLayout->setContentsMargins(bare ? QMargins() : QMargins(24, 24, 24, 24));
    _actions->setContentsMargins(0, bare ? 0 : 24, 0, 0);
}

void Dialog::setPanelColor(const QColor &color)
{
    static_cast<DialogPanel *>(_panel)->color = color;
    _panel->update();
}

void Dialog::layoutPanel()
{
    const QRect area = rect();
    // The panel may use the window less the insets on each side, never below zero.
    const int availW = qMax(0, area.width() - 2 * kInsetX);
    const int availH = qMax(0, area.height() - 2 * kInsetY);
    const int maxW = qMin(_maxWidth, availW);
    // The minimum is cut down to the maximum, so a small window still gets a panel that fits.
    const int minW = qMin(_minWidth, maxW);
    // A maximum height of zero or less means only the window limits the height.
    const int maxH = _maxHeight > 0 ? qMin(_maxHeight, availH) : availH;
    // Activating first makes the size hints below reflect the current content.
    _panelLayout->activate();
    // Text-only dialogs read best at a comfortable 400 rather than the narrowest width.
    int w = _fill ? maxW : qBound(minW, qMax(_panel->sizeHint().width(), 400), maxW);
    // Height is asked for the chosen width, so wrapped text gets its real height, then kept
    // between the minimum hint and maxH.
    int h = _panel->hasHeightForWidth() ? _panel->heightForWidth(w) : _panel->sizeHint().height();
    h = _fill ? maxH : qMin(qMax(h, _panel->minimumSizeHint().height()), maxH);
    _panel->setGeometry(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
}

void Dialog::animateIn()
{
    // With no positive duration the scrim is left as it is.
    const int ms = animationMs(Theme::of(this).durations.medium);
    if (ms <= 0)
        return;
    auto *anim = new QVariantAnimation(this);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // Only the scrim fades; the panel shows at full opacity from the start.
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setScrimOpacity(v.toReal()); });
    setScrimOpacity(0);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Dialog::animateOut()
{
    // Closing has no animation and finishes at once.
    finish();
}

QWidget *Dialog::defaultFocus()
{
    // The first visible, enabled, Tab-focusable action in row order gets focus; the stretch item
    // has no widget and is skipped.
    for (int i = 0; i < _actions->count(); ++i) {
        QWidget *w = _actions->itemAt(i)->widget();
        if (w && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return ModalOverlay::defaultFocus();
}

bool Dialog::isOutsidePanel(const QPoint &pos) const
{
    // pos is in overlay coordinates, the same space as the panel's geometry.
    return !_panel->geometry().contains(pos);
}

void Dialog::resizeEvent(QResizeEvent *event)
{
    ModalOverlay::resizeEvent(event);
    layoutPanel();
}

QCoro::Task<QVariant> showAlertDialog(const QWidget *context, AlertDialogOptions options)
{
    auto *d = new Dialog(context);
    if (!options.objectName.isEmpty())
        d->setObjectName(options.objectName);
    d->setTitle(options.title);
    if (options.content)
        d->setContent(options.content);
    else if (!options.text.isEmpty())
        d->setText(options.text);
    d->setBarrierDismissible(options.barrierDismissible);
    for (const DialogAction &a : options.actions) {
        // Each button carries its action's result; colours are overridden only where the options
        // give them.
        Button *b = d->addAction(a.text, a.variant, a.result);
        if (a.foreground)
            b->setForeground(*a.foreground);
        if (a.background)
            b->setBackground(*a.background);
    }
    // options.content, when set, has been reparented into the panel by setContent.
    return d->open();
}

} // namespace tk
