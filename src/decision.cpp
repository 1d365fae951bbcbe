// The decision dispatcher: introduction line and role by uniform number.
#include "decision.h"

#include <iostream>

#include "worldmodel.h"

using namespace std;

Decision::Decision()
    : bHaveIntro(false),
      bActionFinish(false),
      Freeman_Situation(ATTACK),
      Goalie_Situation(DEFEND_GOALIE),
      Motion_State(SQUAT_PERIOD),
      Attack_Point(0, 0, -1),
      Assist_Attack_Point(0, 0, -1),
      Defend_Point(0, 0, -1),
      Catch_Point(0, 0, 0),
      Rescue_Point(0, 0, 0),
      Assist_Defend_Point(0, 0, -1),
      Urgency_Defend_Point(0, 0, -1)
{
}

bool Decision::Do()
{
    if (!bHaveIntro) {
        bHaveIntro = true;
        cout << " My Num is " << wm.GetUnum() << " from Team " << wm.GetTeamName() << "\n";
    }

    // Number 9 keeps goal; every other number plays the field. Under the
    // play profile number 1 keeps goal, in the field player's cycle.
    if (wm.GetUnum() == 9 && !wm.m_bMatchStyle)
        return Goalie_Do();
    return FreeMan_DO();
}

bool Decision::ShallISaySomething()
{
    return false;
}
