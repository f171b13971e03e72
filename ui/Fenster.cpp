// The windows, started by brixelon with the files to open; commands never reach here, so
// the command line stays free of Qt.
#include "engine/Locale.h"
#include "ui/Application.h"
#include "ui/Menue.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace brixelon::ui;
    brixelon::ChooseLanguage();
    const std::vector<std::string> files(argv + 1, argv + argc);
    if (!displayAvailable())
        return 1;
    // The files are the windows' to open, not Qt's options to read. Qt names the windows' X
    // class after its first argument: brixelon, as the desktop knows them, whether brixelon
    // or the desktop entry started this program.
    char name[] = "brixelon";
    char* qtArgv[] = {name, nullptr};
    int qtArguments = 1;
    TApplication application(qtArguments, qtArgv);
    return runWindows(files);
}
