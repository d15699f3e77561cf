/*
 * Checks the limits of a run through scope objects: the outermost entry refills the passes, a
 * nested one draws on what is left, and a call adds to the depth until its object is destroyed.
 * The stack probe is checked at two extremes.
 */
#include "runtime/runbounds.h"

#include <gtest/gtest.h>

#include <optional>

namespace Tarquil::Test {
namespace {

TEST(RunBoundsTest, OnlyTheOutermostEntryStartsTheBudgetAgain)
{
    TRunBounds bounds;
    bounds.Budget = 3;
    bounds.PassesLeft = 0;
    {
        const TBoundsEntry outer(bounds);
        EXPECT_EQ(bounds.PassesLeft, 3);
        EXPECT_TRUE(bounds.Pass());
        {
            const TBoundsEntry inner(bounds);
            EXPECT_EQ(bounds.PassesLeft, 2); // nested: the same budget
            EXPECT_TRUE(bounds.Pass());
            EXPECT_TRUE(bounds.Pass());
        }
        // One pass went outside and two inside, so the budget of 3 is gone. JustSpent holds after
        // this first refusal and no longer after the second.
        EXPECT_FALSE(bounds.Pass());
        EXPECT_TRUE(bounds.JustSpent());
        EXPECT_FALSE(bounds.Pass());
        EXPECT_FALSE(bounds.JustSpent());
    }
    EXPECT_EQ(bounds.Entries, 0);
    const TBoundsEntry next(bounds);
    EXPECT_EQ(bounds.PassesLeft, 3);
}

TEST(RunBoundsTest, CallsCountWhileTheyLive)
{
    TRunBounds bounds;
    {
        const TNestedCall first(bounds);
        // The optional lets this call end before its scope does.
        std::optional<TNestedCall> second(std::in_place, bounds);
        EXPECT_EQ(bounds.Depth, 2);
        second.reset();
        EXPECT_EQ(bounds.Depth, 1);
    }
    EXPECT_EQ(bounds.Depth, 0);
}

TEST(RunBoundsTest, TheStackNearlyFullOnlyNearItsEnd)
{
    EXPECT_FALSE(StackNearlyFull(64 * 1024));
    // More than the whole stack is asked for.
    EXPECT_TRUE(StackNearlyFull(std::size_t(1) << 40));
}

} // namespace
} // namespace Tarquil::Test
