#pragma once
#include <QString>

#include <exception>

class QObject;

// The process-wide exception reporter: exceptions that escape an event handler of the main loop
// (through TExceptionApplication) and exceptions that worker threads hand over are shown, one
// report at a time, by TExceptionDialog on the main thread, and the program keeps running.

// Turns on stack tracking of raised exceptions and routes reports to the dialog, those of worker
// threads (TmkThread) included. Call once on the main thread after the application object exists;
// a second call does nothing.
void InstallExceptionReporter();
// Stops reporting and tracking; nothing when not installed.
void RemoveExceptionReporter();
bool ExceptionReporterInstalled();

// Called from a catch block on the main thread: reports E and returns true; false (nothing
// done) when the reporter is not installed, so the caller can let E go on.
bool HandleMainLoopException(QObject* Sender, std::exception_ptr E);
// Thread-safe: a worker thread that caught E hands it to the report on the main thread and
// goes on at once; the report names the calling thread. Discarded when not installed.
void ReportThreadException(std::exception_ptr E);
