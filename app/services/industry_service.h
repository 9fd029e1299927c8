#pragma once

#include <QCoroTask>

#include <optional>

// The industry-sector setting "selected_industry_sector" (0 to 5 selects a sector).
class IndustryService
{
public:
    static IndustryService &instance();

    // Throws PreferencesException when the stored value is not an integer.
    QCoro::Task<void> init();

    // The sector selected by the last init; none for an absent or out-of-range value.
    std::optional<int> selectedSector() const { return _sector; }

private:
    IndustryService() = default;

    std::optional<int> _sector;
};
