#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarquil {

// How far the statements of one runtime may go, shared by its cards. Calls nest (`go` to a card
// or a function, event blocks) at most MaxDepth deep. The loops of one outermost run (a card run,
// or an event block that starts while no statement of the runtime runs) share one budget of
// passes: everything nested inside it draws on the same budget, so nesting cannot multiply it.
struct TRunBounds {
    static constexpr int MaxDepth = 256;
    // Stack a call must leave to the statements it may nest (documents nest up to 512 elements
    // deep); a call that would leave less is refused as too deep, whatever its depth.
    static constexpr std::size_t StackReserve = 2 * 1024 * 1024;
    static constexpr int64_t DefaultBudget = 100000000;

    // The passes each outermost run starts with.
    int64_t Budget = DefaultBudget;
    // Calls running now.
    int Depth = 0;
    // Runs and event blocks running now; the first one starts the budget again.
    int Entries = 0;
    // Passes left to the run; below 0 once spent.
    int64_t PassesLeft = DefaultBudget;

    // Takes one pass; false once the budget is spent.
    bool Pass() { return --PassesLeft >= 0; }
    // The pass that found the budget spent first (the one to report).
    bool JustSpent() const { return PassesLeft == -1; }
};

// True when the calling thread's stack has less than `reserve` bytes left below the caller.
bool StackNearlyFull(std::size_t reserve);

// A run or an event block of the runtime, for as long as it lives. When the last one ends, the
// runtime goes idle and the log writes the repeat counts it holds.
class TBoundsEntry {
public:
    explicit TBoundsEntry(TRunBounds& bounds)
        : FBounds(bounds)
    {
        if (FBounds.Entries++ == 0)
            FBounds.PassesLeft = FBounds.Budget;
    }
    ~TBoundsEntry();
    TBoundsEntry(const TBoundsEntry&) = delete;
    TBoundsEntry& operator=(const TBoundsEntry&) = delete;

private:
    TRunBounds& FBounds;
};

// One nested call, for as long as it lives. The caller refuses a call once `Depth` has reached
// MaxDepth, before making one.
class TNestedCall {
public:
    explicit TNestedCall(TRunBounds& bounds)
        : FBounds(bounds)
    {
        ++FBounds.Depth;
    }
    ~TNestedCall() { --FBounds.Depth; }
    TNestedCall(const TNestedCall&) = delete;
    TNestedCall& operator=(const TNestedCall&) = delete;

private:
    TRunBounds& FBounds;
};

} // namespace Tarquil
