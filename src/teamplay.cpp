// Team play under the play profile: the team message, the choice of the one
// field player that attacks the ball, the roles and places of the others,
// and the decision steps that hear, say and walk to those places.
#include "teamplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acthandle.h"
#include "decision.h"
#include "robot.h"
#include "skill.h"
#include "worldmodel.h"

namespace {

const char kSayTag[] = "zm";
// Walking speed and turning rate the time to the ball assumes.
const double kWalkSpeed = 0.45;  // m/s
const double kTurnRate = 60;     // degrees/s
// Getting up takes about this long.
const double kGetUpTime = 5;
// A robot on the aim's side of the ball walks round it.
const double kRoundTheBall = 1.5;
const double kShootDistance = 0.35;

// Half the field, and the margin kept from its lines (m).
const double kHalfLength = 15;
const double kHalfWidth = 10;
const double kFieldMargin = 0.5;

// In play on, beyond x = kSupportAheadFrom, the support waits kSupportAhead m ahead of the
// ball on the way to the opponent's goal centre (no nearer to it than kSupportGoalKeep m) and
// kSupportAside m beside that way, toward the field's middle; elsewhere kSupportBehind m
// behind the ball and kSupportAside m toward the middle (m). Within kSupportSideKeep m of the
// middle line the support keeps to the side of the ball it stands on.
const double kSupportAheadFrom = -5;
const double kSupportAhead = 4.0;
const double kSupportGoalKeep = 2.5;
const double kSupportBehind = 2.5;
const double kSupportAside = 2.0;
const double kSupportSideKeep = 1.0;

// The team says once every kSayEvery * kSaySlots cycles, in turns by uniform number, so
// that no two players speak in the same cycle.
const int kSayEvery = 2;
const int kSaySlots = 11;

// A field player walks to its place when farther than this from it, and
// turns to the ball when it faces more than kFaceTolerance away from it.
const double kRewalkDistance = 1.0;
const double kFaceTolerance = 35;
// Field players stay this far from each other, and non-attacking ones
// this far from opponents (a support 1.5 m behind the ball and 1 m from the
// others fell more: 1.01 against 0.81 falls per robot-minute).
const double kMateDistance = 1.5;
const double kOppDistance = 0.8;

int Clamp3(int v) { return std::min(999, std::max(0, v)); }

void Put3(char* p, double v) { std::snprintf(p, 4, "%03d", Clamp3(static_cast<int>(std::lround(v * 10)))); }

bool Read3(const std::string& s, size_t at, double& v)
{
    int n = 0;
    for (size_t i = at; i < at + 3; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        n = n * 10 + (s[i] - '0');
    }
    v = n / 10.0;
    return true;
}

char UnumChar(int n) { return n < 10 ? static_cast<char>('0' + n) : static_cast<char>('a' + n - 10); }

int CharUnum(char c)
{
    if (c >= '1' && c <= '9')
        return c - '0';
    if (c == 'a' || c == 'b')
        return c - 'a' + 10;
    return 0;
}

Vector OnField(Vector v)
{
    v.Vx = std::clamp(v.Vx, -kHalfLength + kFieldMargin, kHalfLength - kFieldMargin);
    v.Vy = std::clamp(v.Vy, -kHalfWidth + kFieldMargin, kHalfWidth - kFieldMargin);
    v.Vz = 0;
    return v;
}

double Dist2D(const Vector& a, const Vector& b) { return std::hypot(a.Vx - b.Vx, a.Vy - b.Vy); }

bool Fresh(const MateReport& r, double dNow) { return r.bValid && dNow - r.dHeard <= kReportLifetime; }

} // namespace

std::string TeamPlaySayText(int iUnum, const MateReport& me)
{
    char buf[32];
    const int iCost = std::min(99, std::max(0, static_cast<int>(std::lround(me.dCost / 0.2))));
    const int iFlags = (me.bAttacking ? 1 : 0) | (me.bFallen ? 2 : 0) | (me.bBall ? 4 : 0);
    std::snprintf(buf, sizeof buf, "%s%c%02d%d", kSayTag, UnumChar(std::clamp(iUnum, 1, 11)), iCost, iFlags);
    std::string s = buf;
    char n[4];
    for (double v : {me.vPos.Vx + kHalfLength, me.vPos.Vy + kHalfWidth, me.vBall.Vx + kHalfLength,
                     me.vBall.Vy + kHalfWidth}) {
        Put3(n, v);
        s += n;
    }
    return s;
}

bool ParseTeamPlaySay(const std::string& s, int& iUnum, MateReport& out)
{
    if (s.size() != static_cast<size_t>(kTeamPlaySayLength) || s.compare(0, 2, kSayTag) != 0)
        return false;
    const int n = CharUnum(s[2]);
    if (n == 0 || s[3] < '0' || s[3] > '9' || s[4] < '0' || s[4] > '9' || s[5] < '0' || s[5] > '7')
        return false;
    double x, y, bx, by;
    if (!Read3(s, 6, x) || !Read3(s, 9, y) || !Read3(s, 12, bx) || !Read3(s, 15, by))
        return false;
    const int iFlags = s[5] - '0';
    MateReport r;
    r.bValid = true;
    r.dCost = ((s[3] - '0') * 10 + (s[4] - '0')) * 0.2;
    r.bAttacking = (iFlags & 1) != 0;
    r.bFallen = (iFlags & 2) != 0;
    r.bBall = (iFlags & 4) != 0;
    r.vPos = Vector(x - kHalfLength, y - kHalfWidth, 0);
    r.vBall = Vector(bx - kHalfLength, by - kHalfWidth, 0);
    iUnum = n;
    out = r;
    return true;
}

double TimeToBall(const Vector& vSelf, double dBodyAng, const Vector& vBall, const Vector& vAim, bool bFallen)
{
    Vector vDir = vAim - vBall;
    vDir.Vz = 0;
    const double dLen = vDir.GetMod();
    vDir = dLen > 1e-6 ? vDir / dLen : Vector(1, 0, 0);
    const Vector vBehind = vBall - vDir * kShootDistance;
    const double dWalk = Dist2D(vSelf, vBehind);
    double t = dWalk / kWalkSpeed;
    if (dWalk > 0.1) {
        const double d = NormalizeDegrees(std::atan2(vBehind.Vy - vSelf.Vy, vBehind.Vx - vSelf.Vx) * 180 / M_PI - dBodyAng);
        t += std::fabs(d) / kTurnRate;
    }
    // On the aim's side of the ball: the walk goes round it.
    const double dAhead = (vSelf.Vx - vBall.Vx) * vDir.Vx + (vSelf.Vy - vBall.Vy) * vDir.Vy;
    if (dAhead > 0)
        t += kRoundTheBall;
    if (bFallen)
        t += kGetUpTime;
    return t;
}

int ChooseAttacker(int iMyUnum, double dMyCost, bool bIAttack, const MateReport mates[11], double dNow)
{
    int iBest = iMyUnum;
    double dBest = dMyCost - (bIAttack ? kAttackerBonus : 0);
    for (int k = 0; k < 11; ++k) {
        const int n = k + 1;
        if (n == iMyUnum || n == kProfileKeeperUnum || !Fresh(mates[k], dNow))
            continue;
        const double c = mates[k].dCost - (mates[k].bAttacking ? kAttackerBonus : 0);
        if (c < dBest - 1e-9 || (std::fabs(c - dBest) <= 1e-9 && n < iBest)) {
            iBest = n;
            dBest = c;
        }
    }
    return iBest;
}

TeamRole ChooseRole(int iMyUnum, int iAttacker, const Vector& vSelf, const MateReport mates[11], double dNow)
{
    if (iMyUnum == iAttacker)
        return TeamRole::Attack;
    const Vector vOwnGoal(-kHalfLength, 0, 0);
    // The field players that do not attack: myself and those with fresh reports.
    int aUnum[11];
    Vector aPos[11];
    int n = 0;
    for (int k = 0; k < 11; ++k) {
        const int u = k + 1;
        if (u == iAttacker || u == kProfileKeeperUnum)
            continue;
        if (u == iMyUnum) {
            aUnum[n] = u;
            aPos[n++] = vSelf;
        } else if (Fresh(mates[k], dNow)) {
            aUnum[n] = u;
            aPos[n++] = mates[k].vPos;
        }
    }
    // Of two or more, the one nearest the own goal stays back (ties to the lower number).
    int iDefender = 0;
    if (n >= 2) {
        double dBest = 1e9;
        for (int i = 0; i < n; ++i) {
            const double d = Dist2D(aPos[i], vOwnGoal);
            if (d < dBest - 1e-9) {
                dBest = d;
                iDefender = aUnum[i];
            }
        }
    }
    if (iMyUnum == iDefender)
        return TeamRole::Defend;
    // The lowest-numbered of the rest supports the attacker.
    for (int i = 0; i < n; ++i)
        if (aUnum[i] != iDefender)
            return aUnum[i] == iMyUnum ? TeamRole::Support : TeamRole::Formation;
    return TeamRole::Support;
}

Vector RolePoint(TeamRole role, const Vector& vBall, const Vector& vSelf, bool bPlayOn)
{
    const Vector vOwnGoal(-kHalfLength, 0, 0);
    switch (role) {
    case TeamRole::Support: {
        // Toward the field's middle; a ball near the middle line keeps the support on the
        // side it stands on, or the ball's noise sends it to and fro across the field.
        const double dSide = std::fabs(vBall.Vy) >= kSupportSideKeep ? (vBall.Vy > 0 ? -1 : 1)
                                                                      : (vSelf.Vy >= vBall.Vy ? 1 : -1);
        if (vBall.Vx < kSupportAheadFrom || !bPlayOn)
            return OnField(Vector(vBall.Vx - kSupportBehind, vBall.Vy + dSide * kSupportAside, 0));
        // Near where the attacker's kick ends, beside its way.
        Vector vDir = Vector(kHalfLength, 0, 0) - vBall;
        vDir.Vz = 0;
        const double d = vDir.GetMod();
        vDir = d > 1e-6 ? vDir / d : Vector(1, 0, 0);
        const double dAhead = std::min(kSupportAhead, std::max(0.0, d - kSupportGoalKeep));
        const Vector vAside(-vDir.Vy * dSide, vDir.Vx * dSide, 0);
        return OnField(vBall + vDir * dAhead + vAside * kSupportAside);
    }
    case TeamRole::Defend: {
        Vector p = vOwnGoal + (vBall - vOwnGoal) * 0.4;
        p.Vx = std::clamp(std::min(p.Vx, vBall.Vx - 2), -12.5, 0.0);
        return OnField(p);
    }
    case TeamRole::Attack:
    case TeamRole::Formation:
        break;
    }
    return OnField(vBall);
}

Vector FormationPoint(int iUnum, const Vector& vBall)
{
    // Home points of numbers 2 to 11 (1 keeps goal): two lines of defence,
    // two of midfield and two forward, spread over the field's width.
    static const double kHome[12][2] = {{-4, 0},  {-4, 0},  {-10, -3}, {-10, 3}, {-7, -6}, {-7, 6},
                                        {-4, -2}, {-4, 2},  {-1, -6},  {-1, 6},  {2, -3},  {2, 3}};
    const int u = std::clamp(iUnum, 0, 11);
    Vector p(kHome[u][0] + 0.5 * vBall.Vx, kHome[u][1] + 0.3 * vBall.Vy, 0);
    p.Vx = std::clamp(p.Vx, -13.0, 12.0);
    return OnField(p);
}

Vector KeepApart(Vector p, const Vector others[], int n, double dMin)
{
    for (int pass = 0; pass < 3; ++pass) {
        bool bMoved = false;
        for (int i = 0; i < n; ++i) {
            const Vector& o = others[i];
            const double dx = p.Vx - o.Vx;
            if (std::fabs(dx) >= dMin || Dist2D(p, o) >= dMin)
                continue;
            // Sideways to the far side of the other, toward the field's middle when level.
            double dSide = p.Vy > o.Vy ? 1 : (p.Vy < o.Vy ? -1 : (o.Vy > 0 ? -1 : 1));
            const double dy = std::sqrt(dMin * dMin - dx * dx) + 0.05;
            if (std::fabs(o.Vy + dSide * dy) > kHalfWidth - kFieldMargin)
                dSide = -dSide;
            p.Vy = o.Vy + dSide * dy;
            bMoved = true;
        }
        if (!bMoved)
            break;
    }
    return OnField(p);
}

Vector KeepSetPlayDistance(Vector p, const Vector& vBall, bool bOppKickOff)
{
    if (bOppKickOff) {
        p.Vx = std::min(p.Vx, -0.3);
        const double r = std::hypot(p.Vx, p.Vy);
        if (r < kSetPlayDistance)
            p = r > 1e-6 ? p * (kSetPlayDistance / r) : Vector(-kSetPlayDistance, 0, 0);
    }
    const double d = Dist2D(p, vBall);
    if (d < kSetPlayDistance) {
        Vector vDir = d > 1e-6 ? p - vBall : Vector(-1, 0, 0);
        vDir.Vz = 0;
        vDir = vDir / vDir.GetMod();
        p = vBall + vDir * kSetPlayDistance;
        // Kept on the field, then off the ball's circle along the field's width.
        p = OnField(p);
        if (Dist2D(p, vBall) < kSetPlayDistance) {
            const double dx = p.Vx - vBall.Vx;
            const double dy = std::sqrt(std::max(0.0, kSetPlayDistance * kSetPlayDistance - dx * dx)) + 0.05;
            p.Vy = vBall.Vy + (vBall.Vy > 0 ? -dy : dy);
        }
    }
    return OnField(p);
}

Vector KeeperGuardPoint(const Vector& vBall, double dOut)
{
    const Vector vGoal(-kHalfLength, 0, 0);
    Vector vDir = vBall - vGoal;
    vDir.Vz = 0;
    const double d = vDir.GetMod();
    vDir = d > 1e-6 ? vDir / d : Vector(1, 0, 0);
    if (vDir.Vx < 0.2)
        vDir = Vector(0.2, vDir.Vy > 0 ? 0.98 : -0.98, 0);
    Vector p = vGoal + vDir * std::min(dOut, std::max(0.0, d - 0.3));
    p.Vx = std::max(p.Vx, -kHalfLength + 0.4);
    p.Vy = std::clamp(p.Vy, -0.9, 0.9);
    p.Vz = 0;
    return p;
}

bool InOwnPenaltyArea(const Vector& vBall)
{
    return vBall.Vx < -kHalfLength + 1.8 && std::fabs(vBall.Vy) < 3.9 / 2;
}

Vector KeeperClearAim(const Vector& vBall)
{
    const double dSide = vBall.Vy >= 0 ? 1 : -1;
    return OnField(Vector(vBall.Vx + 3, vBall.Vy + dSide * 4, 0));
}

int ChooseBlock(const Vector& vSelf, double dBodyAng, const Vector& vBall, const Vector& vVel)
{
    // Toward the own goal, fast, still ahead of the keeper.
    if (vVel.Vx > -1.0 || std::hypot(vVel.Vx, vVel.Vy) < 1.5 || vBall.Vx < vSelf.Vx + 0.1)
        return 0;
    const double t = (vSelf.Vx - vBall.Vx) / vVel.Vx;
    if (t > kBlockHorizon)
        return 0;
    // Wide of the goal: let it go.
    const double yGoal = vBall.Vy + vVel.Vy * (-kHalfLength - vBall.Vx) / vVel.Vx;
    if (std::fabs(yGoal) > 1.05 + 0.25)
        return 0;
    const double dy = vBall.Vy + vVel.Vy * t - vSelf.Vy;
    const double dLateral = std::cos(dBodyAng * M_PI / 180) * dy;
    if (std::fabs(dLateral) < kBlockBody || std::fabs(dLateral) > kBlockReach)
        return 0;
    return dLateral > 0 ? 1 : -1;
}

// ---- decision steps -----------------------------------------------------

void Decision::Match_HearAndSay()
{
    TeamPlayState& t = m_TeamPlay;
    const double dNow = wm.GetServerTime();
    if (t.dListeningSince < 0)
        t.dListeningSince = dNow;
    for (const HearInfo& h : SenseParse.m_HearMsg) {
        if (!h.bValid || h.bIsHeardfromSelf)
            continue;
        if (!h.sTeamName.empty() && h.sTeamName != wm.m_sTeamName)
            continue;
        int n = 0;
        MateReport r;
        if (!ParseTeamPlaySay(h.sMsg, n, r) || n == wm.GetUnum())
            continue;
        // The parser keeps the hear entries of the last message that had
        // any: each entry is taken once (the time stands still outside play).
        if (h.dHeardTime == t.dStamp[n - 1] && h.sMsg == t.sLastText[n - 1])
            continue;
        t.dStamp[n - 1] = h.dHeardTime;
        t.sLastText[n - 1] = h.sMsg;
        r.dHeard = dNow;
        t.mates[n - 1] = r;
    }

    // Server times are whole cycles of 0.02 s (some servers count from an
    // odd hundredth): the cycle's number, whatever the rounding.
    const long iCycle = static_cast<long>(std::floor((dNow + 0.005) / 0.02));
    const int iSlot = (wm.GetUnum() - 1) % kSaySlots;
    if (iCycle % (kSayEvery * kSaySlots) != kSayEvery * iSlot || iCycle == t.iLastSayCycle)
        return;
    t.iLastSayCycle = iCycle;
    MateReport me;
    me.bValid = true;
    me.dCost = t.dMyCost;
    me.bAttacking = t.role == TeamRole::Attack;
    me.bFallen = wm.m_FallState != FALL_NONE || Motion_State == CLIMB_PERIOD;
    me.vPos = wm.m_vSelfPos;
    me.bBall = !wm.IsBallLost();
    me.vBall = wm.m_vBallPos;
    robot.Say(TeamPlaySayText(wm.GetUnum(), me));
}

void Decision::Match_ChooseRole()
{
    TeamPlayState& t = m_TeamPlay;
    const double dNow = wm.GetServerTime();
    const bool bFallen = wm.m_FallState != FALL_NONE || Motion_State == CLIMB_PERIOD;
    t.dMyCost = wm.IsBallLost() || wm.IsPoseLost()
                    ? 99
                    : TimeToBall(wm.m_vSelfPos, wm.m_dBodyAng, wm.m_vBallPos, AttackTarget(), bFallen);
    if (wm.GetUnum() == kProfileKeeperUnum) {
        t.role = TeamRole::Defend;
        return;
    }
    // A player lining up for its kick, or kicking, goes on: a kick broken off
    // on one leg ends on the ground.
    if (t.role == TeamRole::Attack && (Motion_State == MICRO_PERIOD || Motion_State == STOP_MICRO_PERIOD))
        return;
    int iAttacker = ChooseAttacker(wm.GetUnum(), t.dMyCost, t.role == TeamRole::Attack, t.mates, dNow);
    // A ball in the own penalty area is the keeper's, while it stands.
    const MateReport& k = t.mates[kProfileKeeperUnum - 1];
    if (InOwnPenaltyArea(wm.m_vBallPos) && k.bValid && dNow - k.dHeard <= kReportLifetime && !k.bFallen)
        iAttacker = kProfileKeeperUnum;
    t.role = ChooseRole(wm.GetUnum(), iAttacker, wm.m_vSelfPos, t.mates, dNow);
}

Vector Decision::Match_PlaceTarget()
{
    TeamPlayState& t = m_TeamPlay;
    const double dNow = wm.GetServerTime();
    const Vector vBall = wm.m_vBallPos;
    Vector p;
    if (t.role == TeamRole::Attack) {
        // Only at the opponent's set plays: in the ball's way to the own goal.
        Vector vDir = wm.m_vMyGoalPos - vBall;
        vDir.Vz = 0;
        const double d = vDir.GetMod();
        p = vBall + (d > 1e-6 ? vDir / d : Vector(-1, 0, 0)) * kSetPlayDistance;
    } else if (t.role == TeamRole::Formation) {
        p = FormationPoint(wm.GetUnum(), vBall);
    } else {
        p = RolePoint(t.role, vBall, wm.m_vSelfPos, wm.IsPlayOn());
    }
    Vector others[22];
    int n = 0;
    for (int k = 0; k < 11; ++k) {
        if (k + 1 == wm.GetUnum())
            continue;
        if (Fresh(t.mates[k], dNow))
            others[n++] = t.mates[k].vPos;
        else if (wm.m_TeamMate[k].bValid)
            others[n++] = wm.m_TeamMate[k].vPos;
    }
    p = KeepApart(p, others, n, kMateDistance);
    n = 0;
    for (int k = 0; k < 11; ++k)
        if (wm.m_Opponent[k].bValid)
            others[n++] = wm.m_Opponent[k].vPos;
    p = KeepApart(p, others, n, kOppDistance);
    if (wm.IsOppSetPlay())
        p = KeepSetPlayDistance(p, vBall, wm.IsKickOffOpp());
    return p;
}

void Decision::Match_TakePlace()
{
    TeamPlayState& t = m_TeamPlay;
    const Vector vTarget = Match_PlaceTarget();
    if (Motion_State == ACTION_READY) {
        if (SearchBall())
            return;
        if (wm.GetDistInXY(wm.m_vSelfPos, vTarget) > kRewalkDistance) {
            skill.ClearAll();
            ACT.ClearAll();
            Motion_State = WALK_PERIOD;
        } else {
            const double dToBall = (wm.m_vBallPos - wm.m_vSelfPos).GetXYAngle();
            const double d = wm.NormalizeAng(dToBall - wm.m_dBodyAng);
            if (!t.bTurning && std::fabs(d) <= kFaceTolerance)
                return;
            t.bTurning = true;
            if (skill.TurnTo(dToBall, false)) {
                t.bTurning = false;
                skill.ClearAll();
                ACT.ClearAll();
                Motion_State = SQUAT_PERIOD;
            }
            return;
        }
    }
    if (Motion_State == WALK_PERIOD) {
        if (wm.IsBallLost() || wm.IsPoseLost()) {
            Motion_State = STOP_WALK_PERIOD;
            return;
        }
        if (skill.WalkToForward(vTarget, false)) {
            skill.ClearAll();
            ACT.ClearAll();
            Motion_State = SQUAT_PERIOD;
        }
    }
}
