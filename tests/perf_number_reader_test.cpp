// The number reader takes its digit weights from a table instead of dividing
// by 10 once per digit. Its results must be those of the plain rule, to the
// last bit: weight 10^(k-1) for k characters before the point (0.1 for none),
// each following character weighted a tenth of the one before, points skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "msgparse.h"

namespace {

double Rule(const std::string& s)
{
    if (s.empty()) return 0;
    const size_t dot = s.find('.');
    const size_t d = dot == std::string::npos ? s.size() : dot;
    const bool bNeg = s[0] == '-';
    const size_t k = bNeg ? d - 1 : d;
    double w;
    if (k == 0) {
        w = 0.1;
    } else {
        w = 1;
        for (size_t j = 0; j + 1 < k && std::isfinite(w); ++j) w *= 10;
    }
    double r = 0;
    for (size_t i = bNeg ? 1 : 0; i < s.size(); ++i) {
        if (s[i] == '.') continue;
        r += w * (static_cast<unsigned char>(s[i]) - '0');
        w /= 10;
    }
    r = bNeg ? -r : r;
    return std::isfinite(r) ? r : 0;
}

void ExpectBitsEqual(const std::string& s)
{
    const double got = MsgParse::StringToFloat(s);
    const double want = Rule(s);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "'" << s << "': " << got << " vs " << want;
}

} // namespace

TEST(PerfNumberReader, TypicalAndEdgeTokens)
{
    const std::vector<std::string> cases = {
        "", "-", ".", "-.", "0", "-0.00", "0.00", "1", "12.5", "-123.45", ".5", "-.25", "1.", "1.2.3", "1..",
        "3.1415926535897932384626", "99999999999999999999999.9", "123456789012345678901234", // 24 before the point
        "12345678901234567890123.456789012345678901234567890", std::string(31, '9'), std::string(32, '9'),
        std::string(33, '9'), "-" + std::string(32, '7'), "1e-05", "1.5e+03", "ab", "-x.y", "9" + std::string(400, '9'),
        "0." + std::string(340, '0') + "1",
    };
    for (const std::string& c : cases) ExpectBitsEqual(c);
}

TEST(PerfNumberReader, RandomTokens)
{
    const std::string alphabet = "0123456789012345678901234567890123456789..-e+x ";
    std::mt19937 rng(618);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 45);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int k = 0; k < 200000; ++k) {
        std::string s;
        if (coin(rng) == 0) s += '-';
        for (int n = length(rng); n > 0; --n) s += alphabet[pick(rng)];
        ExpectBitsEqual(s);
    }
}

TEST(PerfNumberReader, ServerStyleNumbers)
{
    // Fixed two decimals as the server writes them, every magnitude it uses.
    for (int i = -200000; i <= 200000; i += 7) {
        const std::string s = (i < 0 ? "-" : "") + std::to_string(std::abs(i) / 100) + "." +
                              std::to_string(std::abs(i) % 100 / 10) + std::to_string(std::abs(i) % 10);
        ExpectBitsEqual(s);
    }
}
