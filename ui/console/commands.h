// The two command styles of the `tessellock` program: the slash switches of the Windows program
// (`tessellock /Encrypt /Source:... /Target:... /Password:...`) and the conventional commands
// (`tessellock create ARCHIVE PATH...`, add, list, extract, test).
#pragma once

// Runs the program on its argument vector and gives its exit status (ExitCode).
int RunConsole(int argc, char** argv);
