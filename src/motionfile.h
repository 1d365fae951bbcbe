// Motion tables as plain text: written from the tables in play, and read
// back into them, each table of the file replacing the one of its name.
#ifndef MOTIONFILE_H
#define MOTIONFILE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "motiontables.h"

// Every table of the set, in the order they are written (the names that
// motion-trial lists, the robot types' own tables among them).
std::vector<MotionTable*> AllMotionTables(MotionTables& tables);

// Writes every table in the motion file format.
void WriteMotionFile(std::ostream& out, MotionTables& tables);

// Reads a motion file: each table in it replaces the table of the same name
// in `tables`. On an error nothing is replaced, and sError holds one line:
// "FILE:LINE: what is wrong".
bool ReadMotionFile(std::istream& in, const std::string& sFile, MotionTables& tables, std::string& sError);

// The same from a file by name; a file that cannot be opened is an error too.
bool LoadMotionFile(const std::string& sPath, MotionTables& tables, std::string& sError);

#endif
