#pragma once

// The title that names the program, its log files and its monitor entry.
inline constexpr const char* ApplicationTitle = "Graviel Tallis";

// Runs the whole program: start-up, the main loop and the shutdown. Returns the exit code.
int RunProgram(int argc, char** argv);
