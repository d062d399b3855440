// tamberlin-cli told something it cannot do: usage errors, --help and
// --version.
#include <sstream>

#include <gtest/gtest.h>

#include "support/CliRun.h"

namespace tamberlin::test {
namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whether text holds word on its own, not as a part of a longer word.
bool NamesWord(const std::string& text, const std::string& word)
{
    const auto inWord = [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !inWord(text[at - 1])) && (end == text.size() || !inWord(text[end]))) {
            return true;
        }
    }
    return false;
}

// A usage error is the error and where to read more, in two lines on
// standard error: the help of the command it was in, or the program's.
TEST_F(CliTest, AUsageErrorIsTwoLinesThatSayWhatAndWhereToReadMore)
{
    struct Case {
        std::vector<std::string> args;
        std::string says; // the first line holds it
        std::string help; // the command whose help the second line names
    };
    const Case cases[] = {
        {{}, "a command is required", ""},
        {{"restore"}, "X3F is required", "restore "},
        {{"frobnicate"}, "unknown command 'frobnicate'", ""},
        {{"-V"}, "unknown option '-V'", ""},
        {{"acquire", "a", "b"}, "not expected: b", "acquire "},
        {{"extract", "--bogus", "a"}, "not expected: --bogus", "extract "},
        {{"extract", "-o", "no-such-folder", "a"}, "no-such-folder", "extract "},
        {{"rescue", "card.img"}, "OUTDIR is required", "rescue "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0].rfind("tamberlin-cli: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "See \"tamberlin-cli " + c.help + "--help\".");
    }
}

// The help a user reads on a terminal of 80 columns: every line fits, the
// parser's own words (TEXT, REQUIRED) are not there, and the summary at
// the top names every command.
TEST_F(CliTest, TheHelpFitsEightyColumnsSpeaksPlainlyAndNamesEveryCommand)
{
    const char* const commands[] = {"acquire", "restore", "extract", "extract-dir", "rescue"};
    const RunResult top = Run({"--help"});
    EXPECT_EQ(top.status, 0);
    const std::string summary = top.out.substr(0, top.out.find("Usage:"));
    for (const char* command : commands) {
        EXPECT_TRUE(NamesWord(summary, command)) << command << " is not named in:\n" << summary;
    }
    std::vector<std::vector<std::string>> runs = {{"--help"}};
    for (const char* command : commands) {
        runs.push_back({command, "--help"});
    }
    for (const auto& args : runs) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        for (const std::string& line : Lines(r.out)) {
            EXPECT_LE(line.size(), 80u) << args[0] << ": " << line;
            EXPECT_EQ(line.find(" TEXT"), std::string::npos) << args[0] << ": " << line;
            EXPECT_EQ(line.find("REQUIRED"), std::string::npos) << args[0] << ": " << line;
        }
    }
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tamberlin-cli ", 0), 0u);
}

} // namespace
} // namespace tamberlin::test
