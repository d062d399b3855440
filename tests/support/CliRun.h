// tamberlin-cli started as a user starts it, for the command-line tests of
// every platform: a real process in the test's folder, its output and its
// exit status. The including test names the program (TAMBERLIN_CLI).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/files/Paths.h"
#include "support/CliFixture.h"
#include "support/TestPlatform.h"

namespace tamberlin::test {

// A path as the program prints it.
inline std::string Shown(const std::string& path) { return WithNativeSeparators(path); }

class CliTest : public CliFixture {
protected:
    // The program with args in the test's folder.
    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args)
    {
        return StartProgram(ProgramPath(TAMBERLIN_CLI), args, dir.Path(), Environment(), home / "stdout",
                            home / "stderr");
    }

    RunResult Run(const std::vector<std::string>& args)
    {
        RunResult result;
        result.status = Start(args)->Wait();
        result.out = Text(home / "stdout");
        result.err = Text(home / "stderr");
        return result;
    }
};

} // namespace tamberlin::test
