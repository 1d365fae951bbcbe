#include <csignal>
#include <iostream>

#include "options.h"
#include "robot.h"

int main(int argc, char** argv)
{
    ReadOptions(argc, argv);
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
    return 0;
}
