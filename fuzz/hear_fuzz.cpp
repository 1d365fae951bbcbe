// Heard team messages: the input becomes the text of one or more hear perceptors
// (split at newlines) in an otherwise ordinary message, then the world model's update.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "msgparse.h"
#include "worldmodel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool first = true;
    if (first) {
        // Number and side first, as the server's game state gives them.
        SenseParse.Parse("(time (now 1.00))(GS (unum 1) (team left) (t 0.00) (pm PlayOn))");
        wm.UpdateAll();
        first = false;
    }
    std::string body(reinterpret_cast<const char*>(data), size);
    std::string msg = "(time (now 2.00))(GS (sl 0) (sr 0) (t 5.00) (pm PlayOn))";
    size_t pos = 0;
    int k = 0;
    while (pos <= body.size() && k < 8) {
        size_t nl = body.find('\n', pos);
        std::string part = body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        const char* team = (k % 3 == 2) ? "Opp" : "PELK2013";
        const char* dir = (k % 2) ? "self" : "-12.50";
        msg += std::string("(hear ") + team + " 5.00 " + dir + " " + part + ")";
        ++k;
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    SenseParse.Parse(msg);
    wm.UpdateAll();
    return 0;
}
