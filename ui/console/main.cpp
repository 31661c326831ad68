// The Linux command line `tessellock`.
#include <csignal>

#include "ui/console/commands.h"
#include "ui/console/terminal.h"

int main(int argc, char** argv) {
    // Past a file-size limit a write fails and is reported (the temporary archive removed)
    // instead of the signal ending the program with the half-written file left behind.
    signal(SIGXFSZ, SIG_IGN);
    InstallInterruptHandler();
    return RunConsole(argc, argv);
}
