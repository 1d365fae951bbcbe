// The recorded server messages of a capture in tests/data, in order: every line
// that is neither empty nor a '#' header line.
#ifndef CAPTURE_MESSAGES_H
#define CAPTURE_MESSAGES_H

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> LoadCapture(const std::string& name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

#endif
