// The agent cycle: connect and announce the robot model, send the init
// message, and run one server cycle per call of Run.
#ifndef ROBOT_H
#define ROBOT_H

#include <chrono>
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

    // A robot the server gives no uniform number and side within this long
    // after the init has no place in the game (team full, or its robot type
    // refused): the run ends rather than play on with no body.
    static constexpr double kPlaceWaitSeconds = 3.0;
    std::chrono::steady_clock::time_point m_tInit; // when the init message was sent
    bool m_bNoPlace = false;                        // the run ended for that reason

    // The scene message: the standard robot, or with a robot type the heterogeneous scene.
    static std::string SceneMessage(int iRobotType);

    // Texts of the current cycle, kept from cycle to cycle so that their
    // storage is reused: the received message and the joint command.
    std::string m_sMsg;
    std::string m_sCmd;
};

extern Robot robot;

#endif
