#pragma once

#include <cstddef>

namespace Tarquil::Bench {

// The most heap bytes the whole process (every malloc, new and library allocation) held above what
// it held when the count started, while counting; blocks are counted only between StartHeapCount
// and StopHeapCount, so that timed runs pay nothing for it.
void StartHeapCount();
// Returns the peak since StartHeapCount.
size_t StopHeapCount();

} // namespace Tarquil::Bench
