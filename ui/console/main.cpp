// The Linux command line `tessellock`.
#include "ui/console/commands.h"
#include "ui/console/terminal.h"

int main(int argc, char** argv) {
    InstallInterruptHandler();
    return RunConsole(argc, argv);
}
