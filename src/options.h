// Command line of the agent and its interrupt flag.
#ifndef OPTIONS_H
#define OPTIONS_H

#include <csignal>
#include <string>

// True (1) while the main loop may go on; only the SIGINT handler clears it.
extern volatile std::sig_atomic_t gLoop;

// Scans the arguments and stores their values in connection and wm; prints the
// help text and ends the process with status 0 on "--help" or a value option
// that is too short.
void ReadOptions(int argc, char** argv);

// ReadOptions without ending the process: returns true when the program goes on,
// false when the help text has been printed (ReadOptions then exits with status 0).
// Tests and fuzzers drive the command line through this.
bool ApplyOptions(int argc, char** argv);

void PrintHelp();

// --motions=FILE: the motion file to load ("" for none); --dump-motions.
extern std::string gMotionFile;
extern bool gDumpMotions;

// Loads the motion file of --motions, if any; false (the reason on standard
// error, one line) when it does not load.
bool LoadMotionsOfOptions();

// SIGINT handler: clears gLoop.
void handler(int sig);

// Converts a number read from the command line to int: truncation toward
// zero, saturating at the int range, NaN gives 0.
int OptionToInt(double dValue);

#endif
