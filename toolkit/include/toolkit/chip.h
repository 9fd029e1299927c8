#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QPushButton>

namespace tk {

enum class ChipVariant { assist, filter, choice, input };

// A Material 3 chip on a checkable QPushButton: 32 high, corner 8, outlined when unselected
// and filled (secondaryContainer, or the colours set) when selected. Choice and filter chips
// are checkable; a filter chip shows a check mark while selected.
class TOOLKIT_EXPORT Chip : public QPushButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &text = {}, ChipVariant variant = ChipVariant::choice, QWidget *parent = nullptr);

    void setVariant(ChipVariant variant);
    void setSelected(bool selected) { setChecked(selected); }
    bool isSelected() const { return isChecked(); }
    void setIconName(const QString &name);
    void setSelectedColors(const ColorRef &background, const ColorRef &foreground);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    ChipVariant _variant;
    QString _iconName;
    ColorRef _selBackground, _selForeground;
    bool _refreshing = false;
};

} // namespace tk
