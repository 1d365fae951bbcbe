// motion-trial against test peers: a trial recorded on the real server (the
// agent messages and monitor frames the program read, in its order) replayed
// on two loopback ports gives the recorded report; bad arguments give clear
// errors.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testpeer.h"

namespace {

std::string TrialBinary()
{
    std::string agent = AGENT_BINARY;
    std::size_t slash = agent.rfind('/');
    return (slash == std::string::npos ? std::string(".") : agent.substr(0, slash)) + "/motion-trial";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Record {
    char kind; // 'A' agent message, 'M' monitor frame
    std::string text;
};

// The recording: "KIND LENGTH\n" then the text and a line end, per message.
std::vector<Record> ReadRecording(const std::string& path)
{
    std::vector<Record> out;
    std::ifstream in(path, std::ios::binary);
    char kind;
    std::size_t len;
    while (in >> kind >> len) {
        in.get();
        std::string text(len, '\0');
        in.read(&text[0], static_cast<std::streamsize>(len));
        in.get();
        out.push_back({kind, text});
    }
    return out;
}

struct Replay {
    int status = -1;
    std::string out, err;
    std::string scene;                // the first message on the agent port
    std::vector<std::string> trainer; // commands sent to the monitor port, but the full-state requests
    std::vector<std::string> commands; // the joint commands, one per cycle
    int cycles = 0;
};

// Serves the recording: in each cycle the monitor frames the program read in
// that cycle go out first, then the agent message; the next cycle begins once
// the program has answered with its joint command.
Replay Serve(const std::vector<Record>& recs, const std::vector<std::string>& extra, bool closeAtEnd = false)
{
    Replay r;
    TestPeer agentPort, monitorPort;
    AgentProcess trial;
    std::vector<std::string> args = {PortOption(agentPort), "--monitor-port=" + std::to_string(monitorPort.Port())};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!trial.Start(args, TrialBinary()) || !agentPort.Accept(5000) || !monitorPort.Accept(5000)) return r;
    std::string text;
    if (!agentPort.ReadFrame(r.scene, 5000)) return r;
    std::size_t i = 0;
    while (i < recs.size()) {
        std::size_t a = i;
        while (a < recs.size() && recs[a].kind != 'A') ++a;
        if (a == recs.size()) break;
        std::size_t next = a + 1;
        while (next < recs.size() && recs[next].kind == 'M') monitorPort.SendFrame(recs[next++].text);
        agentPort.SendFrame(recs[a].text);
        if (r.cycles == 0 && !agentPort.ReadFrame(text, 5000)) break; // the init message
        if (!agentPort.ReadFrame(text, 5000)) break;                  // the joint command
        r.commands.push_back(text);
        ++r.cycles;
        i = next;
    }
    if (closeAtEnd) agentPort.CloseClient(); // the program need not wait for more
    r.status = trial.Wait(10000);
    while (monitorPort.ReadFrame(text, 200))
        if (text != "(reqfullstate)") r.trainer.push_back(text);
    r.out = trial.Output();
    r.err = trial.ErrorOutput();
    return r;
}

const char* const kKickArgs[] = {"--unum=2", "--repeat=1", "--watch=1", "KickRight"};

std::vector<Record> Recording(const std::string& name)
{
    return ReadRecording(std::string(TEST_DATA_DIR) + "/" + name);
}

} // namespace

TEST(MotionTrial, RecordedKickGivesTheReport)
{
    const std::vector<Record> recs = ReadRecording(std::string(TEST_DATA_DIR) + "/motion_trial_kick.txt");
    ASSERT_GT(recs.size(), 100u);
    std::vector<std::string> args(std::begin(kKickArgs), std::end(kKickArgs));
    Replay r = Serve(recs, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(std::string(TEST_DATA_DIR) + "/motion_trial_kick.expected"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.scene, "(scene rsg/agent/nao/nao.rsg)");
    // Placement, the ball out of the way, play on; then the ball in front of the robot.
    ASSERT_GE(r.trainer.size(), 4u);
    EXPECT_EQ(r.trainer[0], "(agent (unum 2) (team Left) (move -5 0 0.35 -90))");
    EXPECT_EQ(r.trainer[1], "(ball (pos -8 0 0.042) (vel 0 0 0))");
    EXPECT_EQ(r.trainer[2], "(playMode PlayOn)");
    EXPECT_EQ(r.trainer[3].rfind("(ball (pos -4.", 0), 0u) << r.trainer[3];
}

TEST(MotionTrial, RecordedKickAsJson)
{
    const std::vector<Record> recs = ReadRecording(std::string(TEST_DATA_DIR) + "/motion_trial_kick.txt");
    std::vector<std::string> args(std::begin(kKickArgs), std::end(kKickArgs));
    args.insert(args.begin(), "--json");
    Replay r = Serve(recs, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(std::string(TEST_DATA_DIR) + "/motion_trial_kick.json"));
}

// --pos ranges spread the start over the trials: the recorded trial served twice over, the
// second trial is placed at the middle of each range (three trials).
TEST(MotionTrial, PositionRangesSpreadTheStartOverTheTrials)
{
    std::vector<Record> recs = ReadRecording(std::string(TEST_DATA_DIR) + "/motion_trial_kick.txt");
    const std::vector<Record> once = recs;
    recs.insert(recs.end(), once.begin(), once.end());
    Replay r = Serve(recs, {"--unum=2", "--repeat=3", "--watch=1", "--pos=-5..-4,0..1,0..10", "KickRight"}, true);
    std::vector<std::string> moves;
    for (const std::string& t : r.trainer)
        if (t.rfind("(agent ", 0) == 0) moves.push_back(t);
    ASSERT_GE(moves.size(), 2u) << r.err;
    EXPECT_EQ(moves[0], "(agent (unum 2) (team Left) (move -5 0 0.35 -90))");
    EXPECT_EQ(moves[1], "(agent (unum 2) (team Left) (move -4.5 0.5 0.35 -85))");
}

// --seed turns each start by up to half a degree, the same for the same seed and trial.
TEST(MotionTrial, ASeedTurnsEachStartALittle)
{
    const std::vector<Record> recs = ReadRecording(std::string(TEST_DATA_DIR) + "/motion_trial_kick.txt");
    auto firstHeading = [&](const std::string& seed) {
        Replay r = Serve(recs, {"--unum=2", "--watch=1", seed, "KickRight"}, true);
        const std::string prefix = "(agent (unum 2) (team Left) (move -5 0 0.35 ";
        if (r.trainer.empty() || r.trainer[0].rfind(prefix, 0) != 0) return 1e9;
        return std::stod(r.trainer[0].substr(prefix.size()));
    };
    const double a = firstHeading("--seed=5"), b = firstHeading("--seed=6");
    EXPECT_NEAR(a, -90, 0.5);
    EXPECT_NEAR(b, -90, 0.5);
    EXPECT_NE(a, -90);
    EXPECT_NE(a, b);
    EXPECT_EQ(firstHeading("--seed=5"), a);
}

// The robot types: each asks for its scene of the heterogeneous robot and is
// placed at its own standing height; type 4 also holds its toes in every
// command. The recorded kick gives the same report for each.
TEST(MotionTrial, RobotTypesAskForTheirSceneAndHeight)
{
    struct Case {
        std::string type, scene, move;
        bool toes;
    };
    const std::vector<Case> cases = {
        {"--type=1", "(scene rsg/agent/nao/nao_hetero.rsg 1)", "(agent (unum 2) (team Left) (move -5 0 0.38664 -90))", false},
        {"--type=4", "(scene rsg/agent/nao/nao_hetero.rsg 4)", "(agent (unum 2) (team Left) (move -5 0 0.35 -90))", true},
    };
    const std::vector<Record> recs = Recording("motion_trial_kick.txt");
    for (const Case& c : cases) {
        std::vector<std::string> args(std::begin(kKickArgs), std::end(kKickArgs));
        args.insert(args.begin(), c.type);
        Replay r = Serve(recs, args);
        EXPECT_EQ(r.status, 0) << c.type << r.err;
        EXPECT_EQ(r.out, ReadFile(std::string(TEST_DATA_DIR) + "/motion_trial_kick.expected")) << c.type;
        EXPECT_EQ(r.scene, c.scene);
        ASSERT_FALSE(r.trainer.empty()) << c.type;
        EXPECT_EQ(r.trainer[0], c.move);
        ASSERT_FALSE(r.commands.empty()) << c.type;
        for (const std::string& cmd : r.commands)
            ASSERT_EQ(cmd.find("(lle7 ") != std::string::npos && cmd.find("(rle7 ") != std::string::npos, c.toes)
                << c.type << ": " << cmd;
    }
}

// A timed walk recorded on a server in sync mode: the gait is called for 2 s,
// every command ends with (syn), and the report gives the walk's figures.
TEST(MotionTrial, RecordedTimedWalkInSyncMode)
{
    struct Case {
        std::string format, expected;
    };
    const std::vector<Case> cases = {{"", "motion_trial_walk.expected"}, {"--json", "motion_trial_walk.json"}};
    const std::vector<Record> recs = Recording("motion_trial_walk.txt");
    ASSERT_GT(recs.size(), 100u);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--sync", "--seconds=2", "--watch=1", "Walk"};
        if (!c.format.empty()) args.insert(args.begin(), c.format);
        Replay r = Serve(recs, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, ReadFile(std::string(TEST_DATA_DIR) + "/" + c.expected));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.scene, "(scene rsg/agent/nao/nao.rsg)");
        ASSERT_GT(r.commands.size(), 100u);
        for (const std::string& cmd : r.commands)
            ASSERT_EQ(cmd.size() >= 5 ? cmd.substr(cmd.size() - 5) : cmd, "(syn)") << cmd;
    }
}

// The fast walk with a stop, recorded in sync mode with --seconds=2: the
// walk's figures up to the stop (2 s, to the end of the gait cycle under way), and the
// outcome after the stop and the watch; the stop plays the slowing step and the squat.
TEST(MotionTrial, RecordedWalkWithAStopReportsTheWalkAndTheOutcome)
{
    const std::vector<Record> recs = Recording("motion_trial_walkstop.txt");
    ASSERT_GT(recs.size(), 100u);
    Replay r = Serve(recs, {"--sync", "--gait=fast", "--seconds=2", "--watch=1", "Walk+Stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(std::string(TEST_DATA_DIR) + "/motion_trial_walkstop.expected"));
    EXPECT_EQ(r.err, "");
    r = Serve(recs, {"--json", "--sync", "--gait=fast", "--seconds=2", "--watch=1", "Walk+Stop"});
    EXPECT_NE(r.out.find("\"motion\":\"Walk+Stop\",\"seconds\":2.00,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"outcome\":\"stood\",\"fell_s\":null,\"walked_s\":2.04,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"heading_deg\":-3.3,\"heading_cycle_deg\":"), std::string::npos) << r.out;
}

// A dive recorded on a server in sync mode, the ball rolled past the robot's
// left (the recording trimmed by tests/data/motion_trial_trim_body.py, which
// keeps every body part): the report adds when the body was on the ground,
// how far to the left the torso and the farthest low body part came, and
// that the rolled ball was touched and kept out; the ball was rolled from
// its offset toward the robot's back as the dive began.
TEST(MotionTrial, RecordedDiveWithAShotPast)
{
    const std::vector<Record> recs = Recording("motion_trial_dive.txt");
    ASSERT_GT(recs.size(), 100u);
    std::vector<std::string> args = {"--sync", "--watch=0.5", "--ball=1.5,0.45", "--shot=4", "DiveLeft"};
    Replay r = Serve(recs, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(std::string(TEST_DATA_DIR) + "/motion_trial_dive.expected"));
    EXPECT_EQ(r.err, "");
    // The ball out of the way until the dive starts; then put down 1.5 m ahead and rolled.
    std::vector<std::string> balls;
    for (const std::string& t : r.trainer)
        if (t.rfind("(ball ", 0) == 0) balls.push_back(t);
    ASSERT_EQ(balls.size(), 2u);
    EXPECT_EQ(balls[0], "(ball (pos -8 0 0.042) (vel 0 0 0))");
    EXPECT_EQ(balls[1].rfind("(ball (pos -3.49", 0), 0u) << balls[1]; // the torso stood at -4.996
    EXPECT_NE(balls[1].find(" 0.45 0.042) (vel -4 "), std::string::npos) << balls[1];
    // The same as JSON.
    args.insert(args.begin(), "--json");
    r = Serve(recs, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"side\":\"left\",\"ground_s\":0.68,\"torso_m\":"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"reach_part\":\"left lower arm\",\"touched_s\":0.68,\"past\":false}"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"on_ground\":1,\"ground_s_mean\":0.68,"), std::string::npos) << r.out;
}

// A robot the server never names (team full, or its type refused) ends the
// trial with a clear error once 3 s have passed since its init.
TEST(MotionTrial, RobotGivenNoPlace)
{
    const std::vector<Record> recs = Recording("motion_trial_kick.txt");
    ASSERT_FALSE(recs.empty());
    ASSERT_EQ(recs[0].kind, 'A');
    ASSERT_EQ(recs[0].text.find("(unum"), std::string::npos);
    TestPeer agentPort, monitorPort;
    AgentProcess trial;
    ASSERT_TRUE(trial.Start({PortOption(agentPort), "--monitor-port=" + std::to_string(monitorPort.Port()), "Squat"},
                            TrialBinary()));
    ASSERT_TRUE(agentPort.Accept(5000));
    ASSERT_TRUE(monitorPort.Accept(5000));
    std::string text;
    ASSERT_TRUE(agentPort.ReadFrame(text, 5000)); // the scene
    // The same unnamed message every 20 ms, as the server's cycle, until the trial gives up (at most 8 s).
    for (int i = 0; i < 400 && agentPort.SendFrame(recs[0].text) && agentPort.ReadFrame(text, 5000); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(trial.Wait(10000), 1);
    EXPECT_EQ(trial.ErrorOutput(), "motion-trial: the server gave the robot no place: team full, or its robot type refused\n");
    EXPECT_EQ(trial.Output(), "");
}

TEST(MotionTrial, BadArgumentsGiveClearErrors)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{}, "motion-trial: name the motion to try (try --help)\n"},
        {{"Jump"}, "motion-trial: unknown motion 'Jump'; known: KickRight KickLeft KickSmallRight KickSmallLeft "
                   "SteadyKickRight SteadyKickLeft Squat Walk WalkSmall WalkBack WalkBackSmall MoveLeft MoveRight "
                   "FootFall TurnLeft TurnRight TurnLeftLarge TurnRightLarge Catch DiveLeft DiveRight PrepareToGetUp "
                   "Climb_FaceDown Climb_FaceUp "
                   "GetUp DiveLeft+GetUp DiveRight+GetUp PrepareToGetUp+Climb_FaceDown Walk+Stop WalkLeft+Stop "
                   "WalkRight+Stop WalkSteer+Stop "
                   "SteadyKickRight_ArmsForward "
                   "SteadyKickLeft_ArmsForward Climb_FaceDown_Type1 Walk_Fast Squat_Fast Walk_Match SteadyKickRight_Match "
                   "SteadyKickLeft_Match TurnRight_Match SteadyKickRight_Close SteadyKickLeft_Close "
                   "SteadyKickRight_Mid SteadyKickLeft_Mid\n"},
        {{"KickRight", "Squat"}, "motion-trial: one motion only, not 'KickRight' and 'Squat'\n"},
        {{"--repeat=0", "Squat"}, "motion-trial: --repeat must be a number from 1 to 10000, not '0'\n"},
        {{"--repeat=2.5", "Squat"}, "motion-trial: --repeat must be a number from 1 to 10000, not '2.5'\n"},
        {{"--ball=0.2", "Squat"},
         "motion-trial: --ball needs DX,DY in metres, each a number or a range A..B, not '0.2'\n"},
        {{"--ball=0.19..x,0", "Squat"},
         "motion-trial: --ball needs DX,DY in metres, each a number or a range A..B, not '0.19..x,0'\n"},
        {{"--port=70000", "Squat"}, "motion-trial: --port must be a number from 1 to 65535, not '70000'\n"},
        {{"--monitor-port=", "Squat"}, "motion-trial: --monitor-port must be a number from 1 to 65535, not ''\n"},
        {{"--host=localhost", "Squat"}, "motion-trial: --host needs a dotted IPv4 address, not 'localhost'\n"},
        {{"--unum=12", "Squat"}, "motion-trial: --unum must be a number from 1 to 11, not '12'\n"},
        {{"--teamname=a b", "Squat"}, "motion-trial: --teamname must be letters, digits, _ or -, not 'a b'\n"},
        {{"--pos=1,2", "Squat"}, "motion-trial: --pos needs X,Y,HEADING on the field (|X| <= 15, |Y| <= 10), not '1,2'\n"},
        {{"--pos=-5..16,0,0", "Squat"},
         "motion-trial: --pos needs X,Y,HEADING on the field (|X| <= 15, |Y| <= 10), not '-5..16,0,0'\n"},
        {{"--watch=-1", "Squat"}, "motion-trial: --watch must be a number of seconds from 0 to 60, not '-1'\n"},
        {{"--steps=21", "Squat"}, "motion-trial: --steps must be a number from 0 to 20, not '21'\n"},
        {{"--walk-cycles=0", "Walk+Stop"}, "motion-trial: --walk-cycles must be a number from 1 to 500, not '0'\n"},
        {{"--fall=side", "Squat"}, "motion-trial: --fall must be front, back or none, not 'side'\n"},
        {{"--verbos", "Squat"}, "motion-trial: unknown option '--verbos' (try --help)\n"},
        {{"--type=5", "Squat"}, "motion-trial: --type must be a robot type from 0 to 4, not '5'\n"},
        {{"--seconds=0", "Walk"}, "motion-trial: --seconds must be a number of seconds above 0 and at most 120, not '0'\n"},
        {{"--seconds=5", "KickRight"},
         "motion-trial: --seconds is for the gaits (Walk, WalkSmall, WalkBack, WalkBackSmall, MoveLeft, MoveRight, "
         "TurnLeft, TurnRight, TurnLeftLarge, TurnRightLarge, Walk_Fast, Walk_Match, TurnRight_Match) and the walks "
         "with a stop, not 'KickRight'\n"},
        {{"--toe-hold=80,0.1", "Squat"},
         "motion-trial: --toe-hold needs DEG,GAIN (DEG from -1 to 70, GAIN from 0 to 10), not '80,0.1'\n"},
        {{"--side=up", "Catch"}, "motion-trial: --side must be left or right, not 'up'\n"},
        {{"--ball=2,0.4", "--shot=0", "DiveLeft"}, "motion-trial: --shot must be a speed in m/s above 0 and at most 20, not '0'\n"},
        {{"--shot=3", "DiveLeft"}, "motion-trial: --shot needs --ball, where the ball starts\n"},
        {{"--style=fast", "DiveLeft+GetUp"}, "motion-trial: --style must be match or seed, not 'fast'\n"},
    };
    for (const Case& c : cases) {
        AgentProcess trial;
        ASSERT_TRUE(trial.Start(c.args, TrialBinary()));
        EXPECT_EQ(trial.Wait(10000), 2) << c.error;
        EXPECT_EQ(trial.ErrorOutput(), c.error);
        EXPECT_EQ(trial.Output(), "");
    }
}

TEST(MotionTrial, HelpAndUnreachableServer)
{
    AgentProcess help;
    ASSERT_TRUE(help.Start({"--help"}, TrialBinary()));
    EXPECT_EQ(help.Wait(10000), 0);
    EXPECT_EQ(help.Output().rfind("usage: motion-trial [options] MOTION\n", 0), 0u);
    EXPECT_NE(help.Output().find(" SteadyKickLeft "), std::string::npos);

    int port;
    {
        TestPeer gone; // a port that was free a moment ago
        port = gone.Port();
    }
    AgentProcess trial;
    ASSERT_TRUE(trial.Start({"--port=" + std::to_string(port), "Squat"}, TrialBinary()));
    EXPECT_EQ(trial.Wait(10000), 1);
    EXPECT_EQ(trial.ErrorOutput(), "motion-trial: cannot connect to the agent port 127.0.0.1:" + std::to_string(port) + "\n");
}
