// The cycle counter shared by every scripted motion and the cycle wait.
#ifndef TIMER_H
#define TIMER_H

class Timer {
public:
    Timer();
    ~Timer();

    void SetTimer(long lTime);
    void ClearTimer();
    void CheckTimer();
    long GetTime();
    bool IsTimerRun();
    void Pause();
    void Start();

    long count; // cycles counted since the timer was set
    bool flag;  // running: CheckTimer advances the count only while set
};

extern Timer timer;

#endif
