#pragma once
#include <QString>

// Makes a crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) append a short report with the stack
// to the error log before the process dies of the same signal, so a crash leaves a trace.
// Call once on the main thread after the application object exists; later calls only change the
// file. An empty name means TSimpleExceptionLog::DefaultLogFileName(). False when the name is
// too long or no handler could be installed.
bool InstallCrashHandler(const QString& ErrorLogFileName = {});
