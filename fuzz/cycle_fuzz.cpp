// Whole agent cycles without the network: the input is split at newlines into
// up to 64 server messages, and each one goes through the steps of one cycle
// (parse, world model update, joint control clear, cycle counter, first-cycle
// init, decision, joint command). Beams and says go to a closed connection and
// fail quietly. The seeds are runs of consecutive recorded messages, so the
// role behaviours, skills and motions all get exercised.
#include <cstddef>
#include <cstdint>
#include <string>

#include "acthandle.h"
#include "connection.h"
#include "decision.h"
#include "fuzz_common.h"
#include "msgparse.h"
#include "robot.h"
#include "skill.h"
#include "timer.h"
#include "worldmodel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceStdout();
    connection.socket_fd = -1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every input starts from a freshly started agent.
    robot = Robot();
    wm = WorldModel();
    SenseParse = MsgParse();
    ACT = ActHandle();
    timer = Timer();
    skill = Skill();
    decision = Decision();

    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    for (int cycle = 0; cycle < 64 && pos <= in.size(); ++cycle) {
        size_t nl = in.find('\n', pos);
        const std::string msg = in.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        SenseParse.Parse(msg);
        wm.UpdateAll();
        ACT.ClearControl();
        timer.CheckTimer();
        if (!robot.m_bInit)
            robot.Init();
        if (wm.GetCmdType() == CMD_NONE)
            decision.Do();
        const std::string command = ACT.MakeCommand();
        if (command.size() > static_cast<size_t>(Connection::MAX_TEXT))
            __builtin_trap(); // a joint command always fits one frame
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return 0;
}
