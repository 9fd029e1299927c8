#pragma once

#include <cstdint>

namespace engine::windows {

// A monitor's DPI (96 at 100 % scaling) straight from the system, so it is right before any Qt
// object exists. monitor is an HMONITOR; null means the primary monitor.
uint32_t monitorDpi(void *monitor);

} // namespace engine::windows
