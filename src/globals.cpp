// The long-lived objects of the agent, all in one file so that their order of
// construction is fixed (and their destruction is the reverse: destroying
// connection writes its closing line).
#include <csignal>
#include <iostream> // standard output outlives the globals below

#include "acthandle.h"
#include "connection.h"
#include "decision.h"
#include "geometry.h"
#include "msgparse.h"
#include "options.h"
#include "robot.h"
#include "skill.h"
#include "timer.h"
#include "trace.h"
#include "worldmodel.h"

Robot robot;
WorldModel wm;
MsgParse SenseParse;
Connection connection;
ActHandle ACT;
Timer timer;
Skill skill;
Decision decision;
Geometry geometry;
Tracer tracer;

volatile std::sig_atomic_t gLoop = 1;
