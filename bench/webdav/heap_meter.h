#pragma once

#include <cstddef>

// Live and peak heap bytes of the whole process (every thread), counted by our own malloc family
// linked into the benchmark: each block counts with its usable size from allocation to free.
namespace HeapMeter {

std::size_t live();
std::size_t peak();
// Starts a new peak from the live bytes of now.
void resetPeak();

} // namespace HeapMeter
