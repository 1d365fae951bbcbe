/*
 * Keeps a count that SetTimer loads and starts, Pause freezes for Start to resume, and ClearTimer
 * stops and returns to zero.
 */
#include "timer.h"

Timer::Timer() : count(0), flag(false) {}

Timer::~Timer() {}

void Timer::SetTimer(long lTime)
{
    count = lTime;
    flag = true;
}

void Timer::ClearTimer()
{
    flag = false;
    count = 0;
}

void Timer::CheckTimer()
{
    if (flag)
        count = count + 1;
}

long Timer::GetTime()
{
    return count;
}

bool Timer::IsTimerRun()
{
    return flag;
}

void Timer::Pause()
{
    flag = false;
}

void Timer::Start()
{
    flag = true;
}
