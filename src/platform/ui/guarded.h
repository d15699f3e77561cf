#pragma once

#include <exception>
#include <utility>

namespace Tarquil {

// Reports the exception in flight: the silent abort is swallowed, anything else is shown through
// UiServices. Never throws.
void ReportException(std::exception_ptr error) noexcept;

// The exception barrier: every entry from Qt into our code (slots, event overrides, timers,
// delegates, model methods) runs through it, so Qt never sees an exception.
template <class F> void guarded(F&& action) noexcept
{
    try {
        std::forward<F>(action)();
    } catch (...) {
        ReportException(std::current_exception());
    }
}

// The same for entries that return a value; `fallback` is returned after a failure.
template <class F, class R> R guarded(F&& action, R fallback) noexcept
{
    try {
        return std::forward<F>(action)();
    } catch (...) {
        ReportException(std::current_exception());
        return fallback;
    }
}

} // namespace Tarquil
