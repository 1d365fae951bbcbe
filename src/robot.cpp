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
    return connection.SendMsg(string("(scene rsg/agent/nao/nao.rsg)"));
}

bool Robot::Init()
{
    m_bInit = true;
    stringstream ss;
    ss << "(init (unum " << wm.GetCmdUnum() << ")(teamname " << wm.GetTeamName() << "))";
    return connection.SendMsg(ss.str());
}

bool Robot::Say(const string& msg)
{
    const string sSay = "(say " + msg + ")";
    if (!connection.SendMsg(sSay))
        return false;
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
    if (!m_bInit)
        Init();
    if (wm.GetCmdType() == CMD_NONE)
        decision.Do();
    ACT.MakeCommand(m_sCmd);
    connection.SendMsg(m_sCmd);
    tracer.Write(wm, SenseParse, decision.Motion_State, m_sCmd);
    // The one flush of standard output per cycle.
    cout.flush();
    return true;
}
