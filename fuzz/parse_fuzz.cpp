// Any bytes as a server message: the parser, then the world model's update.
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
    static unsigned long runs = 0;
    // Start from a fresh model now and then, so both fresh and long-lived state are exercised.
    if (++runs % 64 == 0) {
        wm = WorldModel();
        SenseParse = MsgParse();
    }
    std::string msg(reinterpret_cast<const char*>(data), size);
    SenseParse.Parse(msg);
    wm.UpdateAll();
    return 0;
}
