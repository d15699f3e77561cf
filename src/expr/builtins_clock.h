#pragma once

#include <functional>

namespace Tarquil {

// The clock that the date and time built-ins read: local date-time as days from 1899-12-30.
using TBuiltinClock = std::function<double()>;

// Replaces the clock; an empty function restores the system clock.
void SetBuiltinClock(TBuiltinClock clock);
double BuiltinNow();

} // namespace Tarquil
