#pragma once

#include <string>
#include <vector>

// Opens a console of the process's own and points the standard streams at it.
void CreateAndAttachConsole();

// The command line's arguments after the program, as UTF-8 (an invalid entry becomes "").
std::vector<std::string> GetCommandLineArguments();
