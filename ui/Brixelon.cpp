#include "cli/CommandLine.h"
#include "ui/Application.h"
#include "ui/Menue.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // A command needs no display, so no application object yet.
    if (!brixelon::FuerDieFenster(arguments))
        return brixelon::Befehlszeile(arguments);
    if (!DisplayAvailable())
        return 1;
    // The files are the windows' to open, not Qt's options to read.
    int qtArguments = 1;
    TApplication application(qtArguments, argv);
    return Hauptprogramm(arguments);
}
