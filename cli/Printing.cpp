#include "cli/Printing.h"

#include "cli/Cli.h"
#include "core/Platform.h"

namespace tamberlin::cli {

namespace {

bool outputLost = false;

} // namespace

void Print(const std::string& text)
{
    if (!WriteStandard(StandardStream::Output, text)) {
        outputLost = true;
    }
}

void PrintError(const std::string& text) { WriteStandard(StandardStream::Error, text); }

void PrintLine(const std::string& line) { Print(line + '\n'); }

void PrintOutcome(const std::string& path, std::string_view text)
{
    PrintLine(ShownPath(path) + ": " + std::string(text));
}

void StartPrinting() { outputLost = false; }

bool OutputLost() { return outputLost; }

} // namespace tamberlin::cli
