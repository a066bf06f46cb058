#pragma once
#include <QDateTime>
#include <QString>

#include <exception>
#include <vector>

// One exception as the report shows it: its type and message, where it was raised and the
// stack at that moment. Captured on the thread that caught the exception, so the stack is that
// thread's; a plain value that may then travel to the main thread.
struct TExceptionInfo {
    QString ClassName;
    QString Message;
    // Code address that raised the exception; 0 when throw tracking did not see it.
    quintptr Address = 0;
    // Which worker thread handed the exception over; empty for the main loop.
    QString ThreadDescription;
    // Return addresses from the raise point outwards; empty when not tracked.
    std::vector<void*> Stack;
    QDateTime StackTime;
};

// Describes E: its dynamic type, what() for standard exceptions (else empty) and, when throw
// tracking is on and E is the last exception raised on the calling thread, its stack.
// A null E gives the class name "Unknown exception" and no message.
TExceptionInfo CaptureException(std::exception_ptr E, const QString& ThreadDescription = {});

// Switches recording of the stack at every throw in the process on or off.
void SetThrowTracking(bool Enabled);
bool ThrowTracking();

// One stack line: the code address, and the demangled procedure with the offset into it when
// the dynamic symbol table names it; never the module name.
QString RenderStackFrame(void* Address);

// The compiler's type name made readable; the raw name when it cannot be demangled.
QString DemangledName(const char* Name);
