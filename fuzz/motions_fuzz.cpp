// Motion files: any text through the reader; a file that loads writes out and
// reads back, and one that does not names its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_common.h"
#include "motionfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MotionTables tables;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string error;
    if (!ReadMotionFile(in, "fuzz", tables, error)) {
        if (error.compare(0, 5, "fuzz:") != 0) std::abort();
        return 0;
    }
    std::ostringstream out;
    WriteMotionFile(out, tables);
    static MotionTables again;
    std::istringstream back(out.str());
    if (!ReadMotionFile(back, "again", again, error)) std::abort();
    return 0;
}
