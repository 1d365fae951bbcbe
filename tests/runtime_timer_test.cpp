/*
 * Drives a Timer through its calls and checks count and running state. SetTimer sets the count and
 * starts it, CheckTimer adds one per call while it runs, Pause and Start switch counting off and
 * on, and ClearTimer stops it at zero.
 */
#include <gtest/gtest.h>

#include "timer.h"

TEST(RuntimeTimer, StartsStopped)
{
    Timer t;
    EXPECT_EQ(t.GetTime(), 0);
    EXPECT_FALSE(t.IsTimerRun());
}

TEST(RuntimeTimer, CheckOnStoppedTimerLeavesCount)
{
    Timer t;
    t.CheckTimer();
    EXPECT_EQ(t.GetTime(), 0);
    t.SetTimer(5);
    t.Pause();
    t.CheckTimer();
    EXPECT_EQ(t.GetTime(), 5);
    EXPECT_FALSE(t.IsTimerRun());
}

TEST(RuntimeTimer, SetThenThreeChecksGivesThree)
{
    Timer t;
    t.SetTimer(0);
    EXPECT_TRUE(t.IsTimerRun());
    for (int i = 0; i < 3; ++i)
        t.CheckTimer();
    EXPECT_EQ(t.GetTime(), 3);
}

TEST(RuntimeTimer, PauseAndStartKeepCount)
{
    Timer t;
    t.SetTimer(0);
    t.CheckTimer();
    t.CheckTimer(); // count 2
    t.Pause();
    t.CheckTimer();
    t.CheckTimer();
    t.Start();
    // The two checks made while paused are not counted, so this is 2 and not 4.
    EXPECT_EQ(t.GetTime(), 2);
    EXPECT_TRUE(t.IsTimerRun());
    t.CheckTimer();
    EXPECT_EQ(t.GetTime(), 3);
}

TEST(RuntimeTimer, ClearStopsAndResets)
{
    Timer t;
    t.SetTimer(7);
    t.CheckTimer();
    t.ClearTimer();
    EXPECT_EQ(t.GetTime(), 0);
    EXPECT_FALSE(t.IsTimerRun());
    t.CheckTimer();
    EXPECT_EQ(t.GetTime(), 0);
}
