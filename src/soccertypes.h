// Shared records and enumerations of the agent: perception records, joint
// numbering, world-model records and the command-line test modes.
#ifndef SOCCERTYPES_H
#define SOCCERTYPES_H

#include <string>

#include "geometry.h"

// Command-line test modes; any value but CMD_NONE switches the decision layer off.
enum CMD_TYPE {
    CMD_NONE = 0,
    CMD_KICK = 1,
    CMD_WALK = 2,
    CMD_STANDUP = 3,
    CMD_TURNLEFT = 4,
    CMD_TURNRIGHT = 5,
    CMD_DEMO = 6,
    CMD_GOALIER = 7,
    CMD_SMALLWALK = 8
};

// The 22 hinge joints; the value is the index into every per-joint array.
enum JointID {
    JID_HEAD_1 = 0,
    JID_HEAD_2 = 1,
    JID_LARM_1 = 2,
    JID_RARM_1 = 3,
    JID_LARM_2 = 4,
    JID_RARM_2 = 5,
    JID_LARM_3 = 6,
    JID_RARM_3 = 7,
    JID_LARM_4 = 8,
    JID_RARM_4 = 9,
    JID_LLEG_1 = 10,
    JID_RLEG_1 = 11,
    JID_LLEG_2 = 12,
    JID_RLEG_2 = 13,
    JID_LLEG_3 = 14,
    JID_RLEG_3 = 15,
    JID_LLEG_4 = 16,
    JID_RLEG_4 = 17,
    JID_LLEG_5 = 18,
    JID_RLEG_5 = 19,
    JID_LLEG_6 = 20,
    JID_RLEG_6 = 21,
    JID_UNKNOW = 22
};

// The eight landmark flags, in the order the parser stores them.
enum Flag_ID {
    F_F1L = 0,
    F_G1L = 1,
    F_G2L = 2,
    F_F2L = 3,
    F_F1R = 4,
    F_G1R = 5,
    F_G2R = 6,
    F_F2R = 7
};

enum FALLTYPE {
    FALL_NONE = 0,
    FALL_UP = 1,       // lying on the back
    FALL_DOWN = 2,     // lying on the front
    FALL_CLIMBING = 3, // declared, never produced
    FALL = 4           // fallen, kind still open
};

// One hinge joint reading.
struct HJInfo {
    int ID;
    std::string sPerceptorName;
    std::string sEffectorName;
    double fAngle;
    double fAngleRate;
    double dTime;
    HJInfo() : ID(JID_UNKNOW), fAngle(0), fAngleRate(0), dTime(0) {}
};

// One universal joint reading (no record of the parser holds one).
struct UJInfo {
    int ID;
    std::string sPerceptorName;
    std::string sEffectorName;
    double fAngle1;
    double fAngle2;
    double fAngleRate1;
    double fAngleRate2;
    double dTime;
    UJInfo() : ID(0), fAngle1(0), fAngle2(0), fAngleRate1(0), fAngleRate2(0), dTime(0) {}
};

struct GyroInfo {
    std::string sName;
    double dx, dy, dz;
    double dTime;
    GyroInfo() : dx(0), dy(0), dz(0), dTime(0) {}
};

// Foot pressure of one foot: point of application c, force f.
struct FRPInfo {
    double cx, cy, cz;
    double dx, dy, dz;
    double dTime;
    FRPInfo() : cx(0), cy(0), cz(0), dx(0), dy(0), dz(0), dTime(0) {}
};

// One seen object, relative to the camera.
struct PolPosInfo {
    Polar PolPos;
    double dTime;
    bool bCanSee;
    PolPosInfo() : PolPos(), dTime(0), bCanSee(false) {}
};

// One heard message.
struct HearInfo {
    std::string sMsg;
    double dDirection;
    bool bIsHeardfromSelf;
    bool bValid;
    double dHeardTime;
    std::string sTeamName; // the sender's team as the server labels it; empty when unlabelled
    HearInfo() : dDirection(0), bIsHeardfromSelf(false), bValid(false), dHeardTime(0) {}
};

// A position in the field frame with its time.
struct VecPosInfo {
    Vector vPos;
    double dTime;
    bool bValid;
    VecPosInfo() : vPos(0, 0, 0), dTime(0), bValid(false) {}
};

// Content of one agent's team message.
struct strSayInfo {
    bool bValid;
    std::string identification;
    int SayToWho;
    int WhoAmI;
    int State;
    int CurrentTar;
    int SuggestMate1;
    int SuggestMate2;
    int PredictOpp1State;
    int PredictOpp1Act;
    int PredictOpp2State;
    int PredictOpp2Act;
    int PredictOpp3State;
    int PredictOpp3Act;
    double dHeardTime;
    double dDirection;
    strSayInfo()
        : bValid(false), SayToWho(0), WhoAmI(0), State(-1), CurrentTar(0), SuggestMate1(0),
          SuggestMate2(0), PredictOpp1State(0), PredictOpp1Act(0), PredictOpp2State(0),
          PredictOpp2Act(0), PredictOpp3State(0), PredictOpp3Act(0), dHeardTime(0),
          dDirection(0) {}
};

// Control slot of one joint for the joint command.
struct HJCtrl {
    double fAngle;     // the speed command of this cycle
    std::string sName; // effector name
    bool bCtrled;      // a speed was set in this cycle
    bool bChanged;     // a speed went out in the last command and no stop since
    HJCtrl() : fAngle(0), bCtrled(false), bChanged(false) {}
};

#endif
