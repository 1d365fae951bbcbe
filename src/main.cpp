#include <csignal>
#include <iostream>

#include "options.h"
#include "robot.h"
#include "trace.h"

int main(int argc, char** argv)
{
    ReadOptions(argc, argv);
    // The trace file is made before connecting, so a bad name ends the run at once.
    if (!tracer.Open())
        return 1;
    signal(SIGINT, handler);
    if (!robot.Create()) {
        std::cout.flush();
        return 1;
    }
    std::cout << "Start Playing...." << "\n";
    while (gLoop) {
        if (!robot.Run())
            break;
    }
    std::cout.flush();
    // A robot the server gave no place is a failed run, not a finished one.
    return robot.m_bNoPlace ? 3 : 0;
}
