// Team play under the play profile (--style=match): what teammates tell each
// other, who attacks the ball, where the others stand, the referee's distance
// at the opponent's set plays, and the goalkeeper's place. The functions here
// are pure (positions in the team's own field frame, own goal at x = -15) so
// that every choice can be checked against a table; src/teamplay.cpp,
// src/setplay.cpp and src/keeper.cpp hold them and the decision steps that use them.
#ifndef TEAMPLAY_H
#define TEAMPLAY_H

#include <string>

#include "geometry.h"

// The uniform number that keeps goal under the profile: the server's rules
// treat number 1 as the goalkeeper (it may lie 30 s instead of 15 and not
// stand for 60 s instead of 30 before the referee takes it off).
constexpr int kProfileKeeperUnum = 1;

// What one player last told the team.
struct MateReport {
    bool bValid = false;
    double dHeard = -1;   // server time it was heard
    double dCost = 99;    // its time to reach the ball (s)
    bool bAttacking = false;
    bool bFallen = false;
    Vector vPos;          // its position
    bool bBall = false;   // it saw the ball lately ...
    Vector vBall;         // ... here
};

// A team message: "zm" + number (1-9, a, b) + cost (2 digits, 0.2 s units) +
// flags (1 digit: 1 attacking, 2 fallen, 4 ball known) + own x, y and ball
// x, y (3 digits each, decimetres offset by 15 and 10 m). 18 characters of
// letters and digits.
std::string TeamPlaySayText(int iUnum, const MateReport& me);
// Reads one; false (and nothing changed) for any text not of that form.
bool ParseTeamPlaySay(const std::string& sText, int& iUnum, MateReport& out);
constexpr int kTeamPlaySayLength = 18;

// A player's time to reach the ball and stand behind it facing the aim (s).
double TimeToBall(const Vector& vSelf, double dBodyAng, const Vector& vBall, const Vector& vAim, bool bFallen);

// Reports older than this count no more (s).
constexpr double kReportLifetime = 1.5;
// The player attacking keeps the ball unless another is faster by this (s).
constexpr double kAttackerBonus = 1.0;

// The field player that attacks: the least cost among myself and the
// teammates' fresh reports (mates[k] is number k + 1; the keeper and my own
// slot are skipped), the attacker's cost less the bonus, ties to the lower number.
int ChooseAttacker(int iMyUnum, double dMyCost, bool bIAttack, const MateReport mates[11], double dNow);

enum class TeamRole { Attack, Support, Defend, Formation };

// The role of a field player that does not attack: of the non-attacking field
// players with fresh positions, the one nearest the own goal defends (when
// there are two or more), the lowest-numbered of the rest supports, and the
// others keep their places of the team's formation.
TeamRole ChooseRole(int iMyUnum, int iAttacker, const Vector& vSelf, const MateReport mates[11], double dNow);

// Where a player of that role, standing at vSelf, stands for the ball at vBall. The support,
// in play on beyond the own third, waits 4 m ahead of the ball on its way to the opponent's
// goal and 2 m beside it toward the field's middle (where the attacker's kick ends); in the
// own third and outside play on 2.5 m behind the ball and 2 m toward the middle; with the
// ball within 1 m of the middle line on the side it stands on. The defence on the line from
// the own goal to the ball.
Vector RolePoint(TeamRole role, const Vector& vBall, const Vector& vSelf, bool bPlayOn);
// The formation place of number iUnum: a home point of its own, moved with
// the ball (half its x, 0.3 of its y).
Vector FormationPoint(int iUnum, const Vector& vBall);

// The point moved out of others' way: at least dMin from each of the n
// points (teammates), pushed along the field's width, kept on the field.
Vector KeepApart(Vector vPoint, const Vector others[], int n, double dMin);

// The referee's distance at the opponent's set plays (m), with a margin.
constexpr double kSetPlayDistance = 2.3;
// A point at least kSetPlayDistance from the ball (moved toward the own goal),
// and at the opponent's kick-off in the own half outside the centre circle.
Vector KeepSetPlayDistance(Vector vPoint, const Vector& vBall, bool bOppKickOff);

// How far out of its goal the keeper stands (m).
constexpr double kKeeperOut = 1.0;
// The goalkeeper's guard point: on the line from the own goal centre to the
// ball, dOut metres out, never off the goal's width.
Vector KeeperGuardPoint(const Vector& vBall, double dOut);
// The ball lies where the keeper clears it: in the own penalty area.
bool InOwnPenaltyArea(const Vector& vBall);
// The keeper's clearing aim: ahead and out to the ball's side.
Vector KeeperClearAim(const Vector& vBall);

// The keeper's answer to a ball at vBall moving at vVel: 0 none (not a shot
// at the goal, not yet, or straight at the body), 1 a dive to its left, -1
// to its right. The keeper stands at vSelf facing dBodyAng degrees.
constexpr double kBlockHorizon = 1.0;  // a shot arriving within this time (s)
constexpr double kBlockBody = 0.1;     // the standing body covers this much to each side (m)
constexpr double kBlockReach = 1.0;    // a dive covers up to this far to its side (m)
int ChooseBlock(const Vector& vSelf, double dBodyAng, const Vector& vBall, const Vector& vVel);

#endif
