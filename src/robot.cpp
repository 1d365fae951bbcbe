/*
 * Connects to the server and runs the agent's cycle. Create comes first and must succeed; each
 * call of Run then receives one message, parses it into SenseParse, updates wm from it, lets the
 * decision act through ACT and sends the resulting joint command. Run sends the init message
 * itself, after the first message received.
 */
#include "robot.h"

#include <iostream>
#include <sstream>

#include "acthandle.h"
#include "connection.h"
#include "decision.h"
#include "msgparse.h"
#include "timer.h"
#include "trace.h"
#include "worldmodel.h"

using namespace std;

Robot::Robot() : m_bInit(false) {}

Robot::~Robot() {}

bool Robot::Create()
{
    cout << "connecting to TCP " << connection.GetHostIP() << ":" << connection.GetHostPort() << "\n";
    if (!connection.Connect()) {
        cout << "connecting refused " << "\n";
        return false;
    }
    return connection.SendMsg(SceneMessage(wm.m_iRobotType));
}

string Robot::SceneMessage(int iRobotType)
{
    if (iRobotType < 0)
        return "(scene rsg/agent/nao/nao.rsg)";
    return "(scene rsg/agent/nao/nao_hetero.rsg " + to_string(iRobotType) + ")";
}

bool Robot::Init()
{
    m_bInit = true;
    m_tInit = chrono::steady_clock::now();
    stringstream ss;
    ss << "(init (unum " << wm.GetCmdUnum() << ")(teamname " << wm.GetTeamName() << "))";
    return connection.SendMsg(ss.str());
}

bool Robot::Say(const string& msg)
{
    const string sSay = "(say " + msg + ")";
    if (!connection.SendMsg(sSay))
        return false;
    // Noted only after a successful send, so the trace holds no call that failed to go out.
    tracer.NoteSay(sSay);
    return true;
}

bool Robot::Run()
{
    if (!connection.ReceiveMsg(m_sMsg)) {
        cout.flush();
        return false;
    }
    SenseParse.Parse(m_sMsg);
    wm.UpdateAll();
    ACT.ClearControl();
    timer.CheckTimer();
    if (!m_bInit) {
        // Starts the clock in m_tInit that the place check below measures from on later cycles.
        Init();
    } else if (wm.m_iUnum == 0 &&
               chrono::duration<double>(chrono::steady_clock::now() - m_tInit).count() >= kPlaceWaitSeconds) {
        cerr << "the server gave this robot no place: team full, or its robot type refused\n";
        m_bNoPlace = true;
        cout.flush();
        return false;
    }
    if (wm.GetCmdType() == CMD_NONE)
        decision.Do();
    ACT.MakeCommand(m_sCmd);
    // In sync mode the server steps on only once every agent has sent (syn) after its command.
    const size_t nCommand = m_sCmd.size();
    if (wm.m_bSync)
        m_sCmd += "(syn)";
    connection.SendMsg(m_sCmd);
    // Cuts "(syn)" off again so that the trace records the joint command alone.
    m_sCmd.resize(nCommand);
    tracer.Write(wm, SenseParse, decision.Motion_State, m_sCmd);
    // The one flush of standard output per cycle.
    cout.flush();
    return true;
}
