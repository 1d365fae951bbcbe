// Perceptor message parser: turns one server message into perception records.
// Each perceptor is found by searching the whole message for its key text;
// numbers and words after a key are read with three small readers.
#ifndef MSGPARSE_H
#define MSGPARSE_H

#include <string>

#include "geometry.h"
#include "soccertypes.h"

class MsgParse {
public:
    std::string m_sMsg;          // the message being parsed
    double m_dServerTime;        // server time, seconds
    double m_dGameTime;          // game time from the game state, seconds
    int m_iUnum;                 // uniform number named by the server; 0 until named
    bool m_bIsLeft;              // the team plays on the left side
    std::string m_sTeamName;     // own team name, tells teammates from opponents
    std::string m_sOppTeamName;  // the opponents' team name as last seen
    std::string m_sPlayMode;     // the play mode word
    GyroInfo m_Gyro;
    GyroInfo m_Acc; // the torso's accelerometer (ACC), m/s^2: x right, y forward, z up
    PolPosInfo m_TeamMate[11];   // index = uniform number - 1
    PolPosInfo m_Opponent[11];   // index = uniform number - 1
    PolPosInfo m_PolFlagPos[8];  // index = Flag_ID
    PolPosInfo m_PolBallPos;
    HJInfo m_HJ[22];             // index = JointID
    HJInfo m_HJToe[2];           // toe joints of the robot type with toes: left (llj7), right (rlj7)
    bool m_bToes;                // read the toe joints (the robot has them)
    FRPInfo m_frp_lf;            // left foot pressure
    FRPInfo m_frp_rf;            // right foot pressure
    HearInfo m_HearMsg[22];      // heard messages of the latest message that had any
    bool m_bThisCycleHaveSeeInfo; // the last parsed message contained vision
    // Field lines of the last message with vision, "(L (pol ...) (pol ...))":
    // the two ends of each as seen, in the order they appear. Read only when
    // that message shows fewer than two landmarks; none otherwise.
    static constexpr int kMaxLines = 24;
    Polar m_PolLine[kMaxLines][2];
    int m_iLineNum;

    MsgParse();

    // Parses one message into the records; never fails (always true).
    bool Parse(const std::string& sMsg);

    // Converts a number text by the parser's own rule (any character other
    // than '.' counts as a digit by its code); never infinite or NaN.
    static double StringToFloat(const std::string& sNum);
    // Same rule on the characters [pBegin, pEnd).
    static double StringToFloat(const char* pBegin, const char* pEnd);

    // Reads three numbers one after the other from iStartPos (see GetFloat).
    static Polar GetPolar(const std::string& sMsg, int& iStartPos, int& iEndPos);

    void SetTeamName(const std::string& stn);

    // Reads the hear perceptors into m_HearMsg; false when the message has none.
    bool ParseHearMsg();

    // Reads a universal joint; not used by Parse.
    bool ParseUJ(const std::string& sEff, UJInfo& UJResult);

    // Character classes and readers (public so the command line and tests can use them).
    static bool IsIncludeInNum(char c);
    static bool IsNum(char c);
    static bool IsNumHead(char c);
    // The first well-formed number that starts right after a blank at or after
    // iStartPos and ends before a blank or ')'. Sets iStartPos to its first and
    // iEndPos to its last character; iStartPos = -1 and 0 when there is none.
    static double GetFloat(const std::string& sMsg, int& iStartPos, int& iEndPos);
    // The next word after any '(', ')' and blanks; iEndPos = one past the word.
    // iStartPos = -1 and an empty text when there is none.
    static std::string GetString(const std::string& sMsg, int& iStartPos, int& iEndPos);

private:
    // Keyed triple: reads the triple 7 characters after "(" + FlagID + " (pol".
    bool GetPolar(const std::string& sMsg, const std::string& FlagID, Polar& pResult);
    void InitJoint();
    bool ParseServerTime(double& dServerTime);
    bool Parseunum(int& iUnum);
    bool ParseSide(bool& bIsLeft);
    bool ParsePlayer();
    bool ParseGameState(double& dGameTime, std::string& sPlayMode);
    bool ParseGyro(GyroInfo& gyro);
    bool ParseAcc(GyroInfo& acc);
    bool ParseTorsoSensor(const char* sTag, GyroInfo& sensor);
    bool ParseFlag(const std::string& sFlag, PolPosInfo& flag);
    bool ParseBall(PolPosInfo& ball);
    void ParseLines();
    bool ParseHJ(const std::string& sJoint, HJInfo& hj);
    bool ParseFRP(const std::string& sFoot, FRPInfo& frp);
    // A foot of the robot type with toes: its pressure and its toe's as one foot of the standard length.
    bool ParseFootWithToe(const std::string& sFoot, FRPInfo& frp);
    void ClearSeeFlag();
};

extern MsgParse SenseParse;

#endif
