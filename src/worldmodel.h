// The agent's picture of the game: constants of the field and the ball, team,
// side and uniform number, time and play mode, the latest sensor readings,
// its own pose, the ball and the other players, the fall state and the team
// messages. Brought up to date once per cycle by UpdateAll.
//
// The member functions are spread over several source files:
//   worldmodel.cpp     store, per-cycle update, play modes, accessors, fall detection
//   wmlocation.cpp     landmarks, self-localisation, object tracking
//   wmHighLevel.cpp    geometry relative to the agent and the ball
//   wmStrategy.cpp     player and team queries
//   wmHearAnslyze.cpp  team messages
#ifndef WORLDMODEL_H
#define WORLDMODEL_H

#include <string>

#include "msgparse.h"
#include "myQueue.h"
#include "soccertypes.h"

// A seen field line matched to one of the field's lines: the coordinate
// across that line (y for a line along x, x otherwise) the robot must have
// for the seen line to lie on it, the heading error its direction shows, and
// its seen length as weight.
struct LineMatch {
    bool bAlongX;
    double dCoord, dAngErr, dWeight;
};

class WorldModel {
public:
    WorldModel();

    // ---- data members, all public -------------------------------------
    HJInfo m_HJ[22];         // joint readings, index JointID
    HJInfo m_HJToe[2];       // toe joint readings (robot type 4): left, right
    FRPInfo m_frp_lf;        // left foot pressure
    FRPInfo m_frp_rf;        // right foot pressure
    GyroInfo m_Gyro;         // gyro rates
    strSayInfo MySayInfo;            // this agent's own team message
    strSayInfo OtherSayInfoTeam[11]; // heard from teammates, slot = unum - 1
    strSayInfo OtherSayInfoOpp[11];  // heard from opponents (not written)
    Vector m_vSelfPos;       // own position in the field frame; z = camera height
    double m_dFaceAng;       // heading of the head, degrees
    double m_dBodyAng;       // heading of the torso, degrees
    double m_dStandHeight;   // camera height assumed when it cannot be estimated
    Vector m_vBeamPos;       // start position from the command line
    Vector m_vBallPos;       // ball position in the field frame
    VecPosInfo m_TeamMate[11];  // teammates, index = unum - 1
    VecPosInfo m_Opponent[11];  // opponents, index = unum - 1
    FALLTYPE m_FallState;    // fall state
    bool m_bIsKicking;       // a kick motion is under way; fall detection waits
    double m_dFieldLength;
    double m_dFieldWidth;
    double m_dGoalWidth;
    double m_dGoalHeight;
    std::string m_sTeamName;     // own team name, sent in the init message
    int m_iUnum;                 // uniform number assigned by the server; 0 until known
    int m_iCmdUnum;              // uniform number requested on the command line
    bool m_bIsLeft;              // the team plays from the left
    double m_dBallRadius;
    double m_dBallMass;
    double m_dServerTime;
    double m_dGameTime;
    std::string m_sOppTeamName;
    std::string m_sPlayMode;     // play mode word as sent by the server
    int m_iMyScore;
    int m_iOppScore;
    Vector m_vOppGoalPos;        // centre of the opponent goal line
    Vector m_vMyGoalPos;         // centre of the own goal line
    CMD_TYPE m_CmdType;          // command-line test mode
    bool m_bSteadyKick;          // the kick skills use the kick that ends standing (--kick-style=steady)
    int m_iRobotType;            // robot type asked for with --type (0 to 4); -1: the standard scene
    bool m_bSync;                // every joint command ends with (syn) (--sync, server in sync mode)
    bool m_bFastGait;            // --gait=fast: the forward walk is the tuned fast walk with its heading hold
    bool m_bMatchStyle;          // the play profile (--style=match): attack the goal, src/attack.cpp
    Vector m_vFlagPos[8];        // landmark positions, index Flag_ID
    queue<VecPosInfo> BallPosQ;  // accepted ball samples
    queue<VecPosInfo> MyPosQ;    // accepted own-position samples
    bool m_bHaveSeenVision;      // a message with vision has been parsed
    bool m_bFaceFromFit;         // this cycle's heading comes from the landmark fit
    double m_dFitFaceAng;        // head heading of that fit, degrees
    bool m_bViewTilted;          // this cycle's partial view is of a camera far from level
    bool m_bBallConfirmed;       // the ball was in view (camera level) since the last fall or pause
    bool m_bPoseConfirmed;       // landmarks fixed the pose since the last fall or pause
    double m_dPoseFixedAt = 0;   // server time of the last fix by two or more landmarks
    double m_dSpotSide;          // profile: the side (+1/-1 in y) of this corner kick's spot

    // ---- persistent state of single member functions ------------------
    // UpdateScore: the current goal has already been counted.
    bool bUpdated;
    // UpdateSelfPos / UpdateBallPos: consecutive rejected samples of each track.
    int iErrNum_SelfPos;
    int iErrNum_BallPos;
    // DetectFallState_GYRO: evidence counters and the signs of the last call.
    int iNumX;
    int iNumY;
    int iLastSignX;
    int iLastSignY;
    // CheckIsFall: pressure-point counters, no-load counter, last records.
    int iNum_L;
    int iNum_R;
    int iNum_C;
    FRPInfo LastLFrp;
    FRPInfo LastRFrp;
    // UpdateFallState: latched results of the foot and the gyro detector.
    FALLTYPE sr1;
    FALLTYPE sr2;

    // ---- per-cycle update (worldmodel.cpp) ----------------------------
    void UpdateAll();
    // Under the play profile: this cycle's vision through the pitched head,
    // turned into level-camera directions.
    void LevelVisionForHeadPitch();
    // Under the play profile: a robot whose torso has been far from upright
    // for a while is lying, whatever the feet and the gyro missed.
    void CheckLyingByAccelerometer();
    int m_iTiltedCycles = 0; // cycles in a row with the torso far from upright
    // Under the play profile: a kept ball well inside the view but missing
    // from several vision messages in a row counts as lost (it was moved).
    void CheckBallMissingFromView();
    // Profile: the spot where the referee holds the ball for this corner or goal kick.
    bool SetPlaySpot(Vector& vSpot);
    // The team's own kick-off, kick-in, corner kick, goal kick or (direct) free kick.
    bool IsOwnSetPlay();
    // The opponent's kick-off, kick-in, corner kick, goal kick or (direct) free kick.
    bool IsOppSetPlay();
    // Outside play-on the referee may have placed ball and robots: the kept
    // ball and pose count again only once seen. Under the play profile that
    // holds as a mode begins, not in every cycle of it, so that its own set
    // plays are walked and kicked as in play-on.
    bool PlacementsMayHaveMoved();
    std::string m_sPrevPlayMode; // the play mode of the cycle before
    double m_dPlayModeSince = 0; // server time at which the play mode last changed
    int m_iBallMissedViews = 0; // vision messages in a row without that ball
    // Under the play profile: the latest sightings of the ball, as seen and
    // before the track's checks, for the ball's motion.
    static constexpr int kBallSightings = 8;
    VecPosInfo m_aBallSeen[kBallSightings];
    int m_iBallSeenNext = 0;
    int m_iBallSeenNum = 0;
    void NoteBallSighting(const Vector& vPos);
    // The ball's velocity from the sightings of the last dSpan seconds (at
    // least three), and where it is now on that line; false without them.
    bool RecentBallMotion(Vector& vPos, Vector& vVel, double dSpan);
    void UpdateBasicInfo();
    void UpdateScore();

    // ---- play modes (worldmodel.cpp) ----------------------------------
    bool IsKickOff();
    bool IsKickOffUs();
    bool IsKickOffOpp();
    bool IsKickIn();
    bool IsKickInUs();
    bool IsKickInOpp();
    bool IsCornerKick();
    bool IsCornerKickUs();
    bool IsCornerKickOpp();
    bool IsGoalKick();
    bool IsGoalKickUs();
    bool IsGoalKickOpp();
    bool IsFreeKick();
    bool IsFreeKickUs();
    bool IsFreeKickOpp();
    bool IsOffside();
    bool IsOffsideUs();
    bool IsOffsideOpp();
    bool IsGoal();
    bool IsGoalUs();
    bool IsGoalOpp();
    bool IsBeforeKickOff();
    bool IsPlayOn();
    bool IsGameOver();

    // ---- accessors (worldmodel.cpp) -----------------------------------
    void SetTeamName(const std::string& sTeamName);
    std::string GetTeamName();
    void SetUnum(int iUnum);
    int GetUnum();
    void SetCmdUnum(int iCmdUnum);
    int GetCmdUnum();
    void SetBeamPos(double x, double y, double z);
    Vector GetBeamPos();
    void SetCmdType(CMD_TYPE type);
    CMD_TYPE GetCmdType();
    double GetServerTime();
    double GetGameTime();
    std::string GetOppTeamName();
    std::string GetPlayMode();
    int GetMyScore();
    int GetOppScore();
    Vector GetMyGoalPos();
    void SetFieldLength(double d);
    double GetFieldLength();
    void SetFieldWidth(double d);
    double GetFieldWidth();
    void SetGoalWidth(double d);
    double GetGoalWidth();
    void SetGoalHeight(double d);
    double GetGoalHeight();
    void SetBallRadius(double d);
    double GetBallRadius();
    void SetBallMass(double d);
    double GetBallMass();

    double Round(double dNum, int i);

    // ---- fall detection (worldmodel.cpp) ------------------------------
    FALLTYPE DetectFallState_GYRO(bool bClear);
    FALLTYPE CheckIsFall(bool bClear);
    void UpdateFallState(int iClearType);

    // ---- self-localisation and tracking (wmlocation.cpp) --------------
    void InitFlagPos();
    bool CalcSelfPosX(int iFlag1, int iFlag2, double& v);
    bool CalcSelfPosY(int iFlag1, int iFlag2, double& v);
    bool CalcSelfPosZ_F(int iFlag, double& v);
    bool CalcSelfPosZ_G(int iFlag, double& v);
    bool CalcSelfPosZ(double& v);
    void Location();
    void LocateFromAllFlags();
    int SeenFlagCount();
    int FirstSeenFlag();
    bool IsViewPartial();
    bool IsCameraFarFromLevel();
    double CameraHeightInBand(double z);
    double GroundDistToFlag(int iFlag, double dCameraHeight);
    bool LocateFromSeenFlags(double& dFaceAng);
    void LocateFromOneFlag(int iFlag);
    int MatchSeenLines(const Vector& vPos, double dFace, LineMatch matches[]);
    Vector PosFromLines(const Vector& vPos, const LineMatch matches[], int iNum);
    bool RefineWithLines(int iFlag, double& dFace);
    double NormalizeAng(double dAng);
    void NormalizeAngle(double& dAng);
    double GetFaceAngInGlobal(int iFlagID);
    double GetFaceAngInGlobalEx();
    double GetBodyAng(double dFaceAngInGlobal);
    Vector GetObjPos(Polar PolPos);
    Vector GetBallPosInXY();
    void UpdateSelfPos();
    void UpdateAngle();
    void UpdatePlayerPos();
    void UpdateBallPos();
    bool IsBallLost();
    bool IsPoseLost();
    Vector GetTeammatePos(int iTeammateNum);
    Vector GetOppPos(int iOppNum);
    Vector GetOppGoalPos();
    double squ(double x);

    // ---- geometry relative to the agent and the ball (wmHighLevel.cpp)
    double GetDist(Vector v1, Vector v2);
    double GetDistInXY(Vector v1, Vector v2);
    double GetMeToBallDist();
    double GetMeToBallDistInXY();
    double GetXYAngle(Vector v1, Vector v2);
    double GetXYAngleToPos(Vector vPos);
    double GetBallRelMeXYAngle();
    Vector GetTentativePosForOmdiWalk(Vector vDestinationPos, double dDestinationAng,
                                      Vector vCurrentPos, double dCurrentAng);
    Vector GetTentativePosForOmdiWalk(Vector vDestinationPos, double dDestinationAng);
    Vector GetMeRelBall(Vector vTarget);
    bool IsKickable(Vector vTarget);
    int InWhichArea(Vector vTarget);
    bool IsFaceBall(Vector vTarget);
    bool IsTurnToKick(Vector vTarget);
    Vector GetShootPos(Vector vTarget, double dis);

    // ---- player and team queries (wmStrategy.cpp) ---------------------
    bool IsMeGoalie();
    bool IsTeammateAbnormal(int iTeammateNum);
    bool IsOppAbnormal(int iOppNum);
    bool IsBallInOurFA();
    Vector CalcBallSpeed();
    Vector CalcMySpeed();
    Vector PredictBallPosAfterCycles(int iCycles);

    double GetTeammateDistToBall(int iTeammateNum);
    double GetOppDistToBall(int iOppNum);
    double GetTeammateDistToOwnGoal(int iTeammateNum);
    double GetOppDistToOwnGoal(int iOppNum);
    double GetTeammateDistToOppGoal(int iTeammateNum);
    double GetOppDistToOppGoal(int iOppNum);
    double GetTeammateDistToMe(int iTeammateNum);
    double GetOppDistToMe(int iOppNum);

    double GetClosestToBallTeammate(int& iTeammateNum);
    double GetClosestToBallOpp(int& iOppNum);
    double GetClosestToBallPlayer(int& iPlayerNum, bool& bTeamPlayer);
    double GetClosestToOwnGoalTeammate(int& iTeammateNum);
    double GetClosestToOwnGoalOpp(int& iOppNum);
    double GetClosestToOwnGoalPlayer(int& iPlayerNum, bool& bTeamPlayer);
    double GetClosestToOppGoalTeammate(int& iTeammateNum);
    double GetClosestToOppGoalOpp(int& iOppNum);
    double GetClosestToOppGoalPlayer(int& iPlayerNum, bool& bTeamPlayer);
    double GetClosestToMeTeammate(int& iTeammateNum);
    double GetClosestToMeOpp(int& iOppNum);
    double GetClosestToMePlayer(int& iPlayerNum, bool& bTeamPlayer);

    // ---- team messages (wmHearAnslyze.cpp) ----------------------------
    void UpdateHearMsg();
    void AnslyzeTeammateSay();
    std::string GenerateSayInfomation();
    bool FindString(const std::string& sMsg, const std::string& sFindMsg);
    std::string GetOthersSay();
    std::string GetMySay();
    bool LogTeammateSay(bool bToFile, const std::string& FileName);
    std::string GetTeammateSay(int iTeammateNum);
    std::string GetOppSay(int iOppNum);
};

// Sign of the head pitch joint (he2): the camera looks down by
// -kHeadPitchSign * angle degrees.
constexpr double kHeadPitchSign = 1;
// A direction seen by a camera pitched down by dDownDeg degrees, as a level
// camera at the same heading sees it (distance unchanged).
Polar LevelPolar(const Polar& p, double dDownDeg);

extern WorldModel wm;
extern MsgParse SenseParse;

#endif
