// Reader of the simulation server's monitor stream (port 3200): the game state and the true
// pose of every robot and of the ball, in the server's frame (the left team's field frame).
#pragma once

#include <string>
#include <vector>

// One robot's torso.
struct SimRobot {
    char side = '?';      // 'L' or 'R'
    int unum = 0;         // uniform number
    int type = 0;         // robot type (0 to 4), from its body's model
    double x = 0, y = 0, z = 0;
    double heading = 0;   // degrees from +x toward +y, of the torso's forward axis
    double upz = 1;       // z of the torso's up axis: 1 upright, near 0 or below lying
};

struct SimState {
    double time = 0;                     // game time (s)
    std::string playMode;                // name, e.g. "BeforeKickOff", "PlayOn"
    int scoreLeft = 0, scoreRight = 0;
    std::string teamLeft, teamRight;     // empty until a team has joined
    bool haveBall = false;
    double bx = 0, by = 0, bz = 0;
    std::vector<SimRobot> robots;        // sorted by side (L first), then number
    bool full = false;                   // the last frame applied was a full scene
    bool inSync = false;                 // the robots and the ball are those of the last frame: it
                                         // was a full scene, or a change frame that fits the last one

    // Kept between frames: the play mode names of the last full frame, and where the robots' and
    // the ball's transforms sit in the scene (node index in document order), so a change frame,
    // which lists the same nodes without names, can update them.
    std::vector<std::string> playModes;
    std::vector<int> robotNodes;         // parallel to robots
    int ballNode = -1;
    int nodeCount = 0;                   // nodes of the last full scene
    bool haveScene = false;              // a full scene has been read
};

// Applies one frame (full or change) to state. False when the frame is not a monitor frame; the
// state then keeps what it had. A change frame whose scene does not match the last full one
// updates the game state only.
bool ApplySimFrame(const std::string& frame, SimState& state);

// TCP client of the monitor and trainer port; frames are a 4-byte big-endian length, then the text.
class SimMonitor {
public:
    SimMonitor() = default;
    ~SimMonitor();
    SimMonitor(const SimMonitor&) = delete;
    SimMonitor& operator=(const SimMonitor&) = delete;

    // Connects within timeoutMs; on failure error says why.
    bool Connect(const std::string& host, int port, std::string& error, int timeoutMs = 3000);
    // Sends one framed command, e.g. "(reqfullstate)".
    bool Send(const std::string& command);
    // Waits up to timeoutMs for the next whole frame. False on timeout (Closed() stays false) or
    // when the server closed the connection or the stream broke (Closed() true).
    bool ReadFrame(std::string& frame, int timeoutMs);
    bool Closed() const { return closed_; }
    void Close();

private:
    int fd_ = -1;
    bool closed_ = false;
    std::string buffer_;                 // received bytes not yet returned as a frame
};
