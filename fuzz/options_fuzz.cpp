// Argument vectors for the command line: the input is split at zero bytes into
// arguments after the program name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "connection.h"
#include "fuzz_common.h"
#include "options.h"
#include "worldmodel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"agent"};
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    args.push_back(cur);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    ApplyOptions(static_cast<int>(args.size()), argv.data());
    wm = WorldModel();
    connection.SetHostIP("127.0.0.1");
    connection.SetHostPort(3100);
    return 0;
}
