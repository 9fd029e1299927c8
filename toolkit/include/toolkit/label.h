#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"
#include "toolkit/theme.h"

#include <QLabel>

namespace tk {

// A QLabel whose font comes from a role of the text theme and whose colour is a role or a
// literal; both follow theme changes. Adjust the font with setWeight/setPixelSize/setFamily
// (a plain setFont is replaced at the next theme change).
class TOOLKIT_EXPORT Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(const QString &text = {}, TextRole role = TextRole::bodyMedium, QWidget *parent = nullptr);

    void setRole(TextRole role);
    TextRole role() const { return _role; }
    // Default: onSurface.
    void setColor(const ColorRef &color);
    void setWeight(int weight);                  // QFont::Weight
    void setPixelSize(qreal size);               // overrides the role's size
    void setFamily(const QString &family);       // overrides the theme's family
    // One line, cut with an ellipsis at the end when too narrow.
    void setElided(bool elided);
    bool isElided() const { return _elided; }
    // The full text (text() gives the shown, possibly elided text when elided).
    QString fullText() const { return _full; }
    void setText(const QString &text);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void updateElision();

    TextRole _role;
    ColorRef _color;
    std::optional<int> _weight;
    std::optional<qreal> _size;
    QString _family;
    QString _full;
    bool _elided = false;
    bool _refreshing = false;
};

} // namespace tk
