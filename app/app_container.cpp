#include "app_container.h"

#include <toolkit/theme.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal cardRadius = 20;

QColor outerColor(const QWidget *w)
{
    return tk::Theme::of(w).isDark() ? QColor::fromRgba(0xFF000000) : QColor::fromRgba(0xFFF5F5F5);
}
} // namespace

// Paints the outer colour over the four corners of the card, above the child, so that the child
// looks clipped to the rounded rectangle with smooth edges. Takes no input.
class RoundedCorners : public QWidget
{
public:
    explicit RoundedCorners(QWidget *card) : QWidget(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Only the corner squares need repainting when the child below changes.
        const int r = int(cardRadius) + 1;
        const int w = width(), h = height();
        QRegion corners;
        corners += QRect(0, 0, r, r);
        corners += QRect(w - r, 0, r, r);
        corners += QRect(0, h - r, r, r);
        corners += QRect(w - r, h - r, r, r);
        setMask(corners);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(rect());
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), cardRadius, cardRadius);
        p.fillPath(outside.subtracted(inside), outerColor(this));
    }
};

// The card of the wide layout: the theme's card colour behind the child, corners rounded by 20.
class RoundedCard : public QWidget
{
public:
    explicit RoundedCard(QWidget *parent) : QWidget(parent), _corners(new RoundedCorners(this))
    {
        setObjectName(u"appContainerCard"_s);
    }

    void setChild(QWidget *child)
    {
        _child = child;
        if (_child) {
            if (_child->parentWidget() != this)
                _child->setParent(this);
            _child->show();
        }
        _corners->raise();
        layoutChild();
    }

    QWidget *takeChild()
    {
        QWidget *child = _child;
        _child = nullptr;
        return child;
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutChild(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk::Theme::of(this).cardBackground());
        p.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
    }

private:
    void layoutChild()
    {
        if (_child)
            _child->setGeometry(rect());
        _corners->setGeometry(rect());
        _corners->raise();
    }

    QPointer<QWidget> _child;
    RoundedCorners *_corners;
};

AppContainer::AppContainer(QWidget *child, QWidget *parent)
    : QWidget(parent), _child(child ? child : new QWidget), _card(new RoundedCard(this))
{
    setObjectName(u"appContainer"_s);
    // Until its first size arrives the child sits where a desktop window, wider than the
    // breakpoint, wants it: a screen moved to another parent has its styles worked out again.
    _wide = true;
    _card->setChild(_child);
}

AppContainer *AppContainer::build(const std::function<QWidget *(QWidget *parent)> &build, QWidget *parent)
{
    auto *container = new AppContainer(nullptr, parent);
    QWidget *placeholder = container->_child;
    if (QWidget *child = build ? build(container->_card) : nullptr) {
        container->_child = child;
        container->_card->setChild(child);
        delete placeholder;
    }
    return container;
}

QWidget *AppContainer::card() const
{
    return _wide ? _card : nullptr;
}

void AppContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AppContainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), outerColor(this));
}

void AppContainer::relayout()
{
    if (!_child)
        return;
    const int w = width();
    const bool wide = w > wideBreakpoint;
    if (wide != _wide) {
        _wide = wide;
        if (wide) {
            _card->setChild(_child);
            _card->show();
        } else {
            _card->takeChild();
            _card->hide();
            _child->setParent(this);
            _child->show();
        }
    }

    if (!_wide) {
        _child->setGeometry(rect());
        return;
    }
    const int boxWidth = std::min(w, w > largeBreakpoint ? largeMaxWidth : wideMaxWidth);
    const QRect box((w - boxWidth) / 2, 0, boxWidth, height());
    _card->setGeometry(box.adjusted(wideInset, wideInset, -wideInset, -wideInset));
}
