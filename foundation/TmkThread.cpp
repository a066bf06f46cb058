#include "foundation/TmkThread.h"

#include "foundation/CurrentException.h"
#include "foundation/TmkLogFile.h"

#include <cxxabi.h>

namespace {
std::atomic<TmkThread::TExceptionHandler> GExceptionHandler { nullptr };
} // namespace

void TmkThread::SetExceptionHandler(TExceptionHandler Handler)
{
    GExceptionHandler = Handler;
}

TmkThread::TmkThread(const QByteArray& Name)
    : FName(Name)
{
    setObjectName(QString::fromUtf8(Name));
}

TmkThread::~TmkThread()
{
    // A thread object must never be destroyed while its thread runs.
    if (isRunning()) {
        Terminate();
        WaitFor();
    }
}

void TmkThread::Start()
{
    start();
}

QByteArray TmkThread::Name() const
{
    std::lock_guard guard(FNameLock);
    return FName;
}

void TmkThread::SetName(const QByteArray& Value)
{
    {
        std::lock_guard guard(FNameLock);
        if (Value == FName)
            return;
        FName = Value;
    }
    setObjectName(QString::fromUtf8(Value));
    if (FRunning)
        ApplyName();
}

void TmkThread::ApplyName()
{
    // Linux limits thread names to 15 bytes.
    const QByteArray name = Name().left(15);
    if (!name.isEmpty())
        pthread_setname_np(FHandle, name.constData());
}

void TmkThread::run()
{
    FHandle = pthread_self();
    FRunning = true;
    ApplyName();
    try {
        Execute();
    } catch (abi::__forced_unwind&) {
        throw; // thread cancellation must unwind to its end
    } catch (...) {
        HandleEscapedException(std::current_exception());
    }
    FRunning = false;
}

void TmkThread::HandleEscapedException(std::exception_ptr E) const
{
    try {
        Log(QStringLiteral("Thread \"%1\" ended by an exception: %2")
                .arg(QString::fromUtf8(Name()), ExceptionText(E)));
        if (const TExceptionHandler handler = GExceptionHandler.load())
            handler(E);
    } catch (...) {
        // Nothing may leave a thread's entry point: that would end the process.
    }
}
