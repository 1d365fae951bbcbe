// The agent cycle: connect and announce the robot model, send the init
// message, and run one server cycle per call of Run.
#ifndef ROBOT_H
#define ROBOT_H

#include <string>

class Robot {
public:
    Robot();
    ~Robot();

    bool Create();
    bool Init();
    bool Run();
    bool Say(const std::string& msg);

    bool m_bInit; // the init message has been sent

    // Texts of the current cycle, kept from cycle to cycle so that their
    // storage is reused: the received message and the joint command.
    std::string m_sMsg;
    std::string m_sCmd;
};

extern Robot robot;

#endif
