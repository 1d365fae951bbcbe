// The agent's long-lived objects set back to their start for a decision test,
// with the introduction line already printed (kept out of captured output).
#ifndef DECISION_GLOBALS_H
#define DECISION_GLOBALS_H

#include "acthandle.h"
#include "decision.h"
#include "msgparse.h"
#include "skill.h"
#include "timer.h"
#include "worldmodel.h"

inline void ResetDecisionGlobals()
{
    wm = WorldModel();
    SenseParse = MsgParse();
    ACT = ActHandle();
    timer = Timer();
    skill = Skill();
    decision = Decision();
    decision.bHaveIntro = true;
}

#endif
