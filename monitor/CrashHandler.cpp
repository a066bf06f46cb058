/*
 * Writes a crash report from inside a signal handler. InstallCrashHandler() does the work that
 * needs Qt or memory beforehand: it stores the log path and the program's name in fixed buffers,
 * loads the unwinder and sets up a separate stack. OnFatalSignal() then reads only those buffers,
 * formats numbers and the time with the small helpers here, and writes straight to the file
 * descriptor. Last, it raises the signal again so that the process ends by it.
 */
#include "monitor/CrashHandler.h"

#include "foundation/AppFolder.h"
#include "monitor/TSimpleExceptionLog.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int FatalSignals[] = { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL };

// Everything the handler needs is prepared here, because it may call only async-signal-safe
// functions: no allocation, no locale, no Qt.
char GLogPath[4096];
char GProgram[512];
// A stack overflow leaves no stack to run the handler on.
alignas(16) char GAlternateStack[64 * 1024];

void Put(int File, const char* Text)
{
    [[maybe_unused]] const ssize_t n = ::write(File, Text, std::strlen(Text));
}

// Unsigned decimal, zero-padded to Width digits, into Buffer (at least 24 bytes).
const char* Decimal(unsigned long long Value, int Width, char* Buffer)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + Value % 10);
        Value /= 10;
    } while (Value && count < 23);
    while (count < Width && count < 23)
        digits[count++] = '0';
    for (int i = 0; i < count; ++i)
        Buffer[i] = digits[count - 1 - i];
    Buffer[count] = 0;
    return Buffer;
}

// Always 16 digits, highest first; with "0x" and the closing zero that takes 19 bytes of Buffer.
const char* Hex(unsigned long long Value, char* Buffer)
{
    static const char digits[] = "0123456789ABCDEF";
    Buffer[0] = '0';
    Buffer[1] = 'x';
    for (int i = 0; i < 16; ++i)
        Buffer[2 + i] = digits[(Value >> (60 - 4 * i)) & 0xF];
    Buffer[18] = 0;
    return Buffer;
}

const char* SignalName(int Signal)
{
    switch (Signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "signal";
    }
}

// UTC date and time as "yyyy-mm-dd hh:mm:ss UTC" by arithmetic alone (gmtime is not safe here).
void PutTime(int File)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Splits the time into whole days and the seconds of the day: a rest of 3661 is 01:01:01.
    const long long seconds = now.tv_sec, days = seconds / 86400, rest = seconds % 86400;
    // Civil date from days since 1970-01-01.
    const long long z = days + 719468, era = z / 146097, doe = z - era * 146097;
    // Years are counted from 1 March, so a leap day comes last and needs no special case. For
    // 1970-01-01, doe is 135080, yoe 369, doy 306 and mp 10, which gives day 1, month 1 and, with
    // the January correction, year 1970.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    char buffer[24];
    Put(File, Decimal(year, 4, buffer));
    Put(File, "-");
    Put(File, Decimal(month, 2, buffer));
    Put(File, "-");
    Put(File, Decimal(day, 2, buffer));
    Put(File, " ");
    Put(File, Decimal(rest / 3600, 2, buffer));
    Put(File, ":");
    Put(File, Decimal(rest / 60 % 60, 2, buffer));
    Put(File, ":");
    Put(File, Decimal(rest % 60, 2, buffer));
    Put(File, " UTC");
}

void OnFatalSignal(int Signal, siginfo_t* Info, void*)
{
    // When the log cannot be opened the report is skipped, but the signal is still raised below.
    const int file = ::open(GLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) {
        char buffer[24];
        char separator[101];
        std::memset(separator, '=', 100);
        separator[100] = 0;
        if (::lseek(file, 0, SEEK_END) > 0)
            Put(file, "\r\n");
        Put(file, separator);
        Put(file, "\r\n= Crash: ");
        PutTime(file);
        Put(file, "\r\n");
        Put(file, separator);
        Put(file, "\r\nFatal signal ");
        Put(file, Decimal(unsigned(Signal), 1, buffer));
        Put(file, " (");
        Put(file, SignalName(Signal));
        Put(file, "), fault address ");
        Put(file, Hex(reinterpret_cast<quintptr>(Info ? Info->si_addr : nullptr), buffer));
        Put(file, "\r\n");
        Put(file, GProgram);
        Put(file, ", process ");
        Put(file, Decimal(unsigned(::getpid()), 1, buffer));
        Put(file, "\r\nStack:\r\n");
        // backtrace_symbols_fd() writes to the descriptor directly, whereas backtrace_symbols()
        // would allocate its result.
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), file);
        Put(file, "// -->\r\n");
        ::close(file);
    }
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(Signal);
}

} // namespace

bool InstallCrashHandler(const QString& ErrorLogFileName)
{
    const QByteArray path = QFile::encodeName(
        ErrorLogFileName.isEmpty() ? TSimpleExceptionLog::DefaultLogFileName() : ErrorLogFileName);
    // The closing zero must fit too, so 4095 bytes is the longest path. A refused name leaves the
    // earlier path in place.
    if (path.isEmpty() || path.size() >= qsizetype(sizeof GLogPath))
        return false;
    std::memcpy(GLogPath, path.constData(), size_t(path.size()) + 1);
    const QByteArray program
        = (QCoreApplication::applicationName() + QStringLiteral(" v") + VersionText()).toUtf8();
    // The last byte is never written and stays zero, so a name that is cut short is still
    // terminated.
    std::strncpy(GProgram, program.constData(), sizeof GProgram - 1);

    // The first backtrace loads the unwinder, which allocates: never let that happen in the handler.
    void* frame[1];
    backtrace(frame, 1);

    // The alternate stack belongs to the calling thread only.
    stack_t alternate {};
    alternate.ss_sp = GAlternateStack;
    alternate.ss_size = sizeof GAlternateStack;
    sigaltstack(&alternate, nullptr);

    struct sigaction action { };
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK selects the stack set above, and SA_RESETHAND restores the default action,
    // without which the raise() in the handler would run it again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    bool installed = true;
    // The call stands before "&& installed" so that the remaining signals are still tried after a
    // failure; a single failure makes the result false.
    for (const int signal : FatalSignals)
        installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
    return installed;
}
