// tamberlin-cli told something it cannot do: usage errors, --help and
// --version.
#include <gtest/gtest.h>

#include "support/CliRun.h"

namespace tamberlin::test {
namespace {

TEST_F(CliTest, UsageErrorsGoToStandardErrorWithStatus2)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;  // what the first line tells
        std::string usage; // and the usage that follows: the commands', or the command's own
    };
    const Case cases[] = {
        {{}, "subcommand is required", "extract-dir"},
        {{"restore"}, "X3F is required", "Usage:"},
        {{"frobnicate"}, "unknown command 'frobnicate'", "extract-dir"},
        {{"-V"}, "unknown option '-V'", "extract-dir"},
        {{"acquire", "a", "b"}, "not expected", "Usage:"},
        {{"extract", "--bogus", "a"}, "not expected", "Usage:"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
    }
    RunResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("extract-dir"), std::string::npos);
    r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("tamberlin-cli"), std::string::npos);
}

} // namespace
} // namespace tamberlin::test
