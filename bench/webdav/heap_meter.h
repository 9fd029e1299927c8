#pragma once

#include <cstddef>

// Heap bytes of the whole process (every thread), counted by our own malloc family linked into the
// benchmark while a measurement runs: each block counts with its usable size from allocation to
// free. Outside a measurement nothing is counted, so that the timed rows pay nothing for it.
namespace HeapMeter {

// Starts counting from zero: the bytes allocated from now on minus the bytes freed.
void start();
// Stops counting; gives the highest count reached since start().
std::size_t stop();

} // namespace HeapMeter
