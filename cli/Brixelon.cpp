// brixelon: the commands run here; the windows are a program of their own, so that a command
// loads none of their libraries.
#include "cli/CommandLine.h"
#include "cli/WindowProgram.h"
#include "engine/Locale.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    brixelon::ChooseLanguage();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto files = brixelon::ForTheWindows(arguments))
        return brixelon::StartWindows(argv[0], *files);
    return brixelon::RunCommandLine(arguments);
}
