// Monitor frames, one per line, applied in order to one state, as the monitor stream's reader
// applies them: full scenes, change lists against the last full one, and anything else. A frame
// that is refused must leave the state as it was, and the state must stay consistent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "simmonitor.h"

namespace {

void Fail(const char* what, int frame) {
    std::fprintf(stderr, "monitor: %s at frame %d\n", what, frame);
    std::abort();
}

bool Same(const SimState& a, const SimState& b) {
    if (a.robots.size() != b.robots.size()) return false;
    for (size_t i = 0; i < a.robots.size(); ++i)
        if (a.robots[i].side != b.robots[i].side || a.robots[i].unum != b.robots[i].unum ||
            std::string(reinterpret_cast<const char*>(&a.robots[i].x), sizeof(double) * 5) !=
                std::string(reinterpret_cast<const char*>(&b.robots[i].x), sizeof(double) * 5))
            return false;
    return a.playMode == b.playMode && a.scoreLeft == b.scoreLeft && a.scoreRight == b.scoreRight &&
           a.teamLeft == b.teamLeft && a.teamRight == b.teamRight && a.full == b.full &&
           a.playModes == b.playModes && a.robotNodes == b.robotNodes && a.ballNode == b.ballNode &&
           a.nodeCount == b.nodeCount && a.haveBall == b.haveBall;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    SimState state;
    size_t start = 0;
    for (int n = 0; start <= input.size(); ++n) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string frame = input.substr(start, end - start);
        start = end + 1;
        const SimState before = state;
        if (!ApplySimFrame(frame, state)) {
            if (!Same(before, state)) Fail("a refused frame changed the state", n);
            continue;
        }
        if (state.robots.size() != state.robotNodes.size()) Fail("robots and their nodes differ", n);
        for (int node : state.robotNodes)
            if (node < 0 || node >= state.nodeCount) Fail("a robot's node outside the scene", n);
        if (state.ballNode >= state.nodeCount) Fail("the ball's node outside the scene", n);
        for (const SimRobot& r : state.robots)
            if (r.side != 'L' && r.side != 'R' && r.side != '?') Fail("a robot of no side", n);
    }
    return 0;
}
