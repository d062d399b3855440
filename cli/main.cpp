// tamberlin-cli: the desktop program's operations for scripts and batches.
#include "cli/Cli.h"
#include "core/Platform.h"

int main(int argc, char** argv)
{
    tamberlin::RemoveUnfinishedOutputsOnSignals();
    return tamberlin::RunCli(tamberlin::ProgramArguments(argc, argv), tamberlin::RealFileSystem());
}
