#include "cli/CommandLine.h"
#include "ui/Application.h"
#include "ui/Menue.h"

int main(int argc, char** argv)
{
    // Any argument makes it a command: that needs no display, so no application object yet.
    if (argc > 1)
        return brixelon::Befehlszeile({argv + 1, argv + argc});
    if (!DisplayAvailable())
        return 1;
    TApplication application(argc, argv);
    return Hauptprogramm();
}
