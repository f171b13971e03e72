#include "ui/Application.h"
#include "ui/Menue.h"

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    return Hauptprogramm();
}
