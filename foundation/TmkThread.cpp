#include "TmkThread.h"

TmkThread::TmkThread(const QByteArray& Name) : FName(Name) { setObjectName(QString::fromUtf8(Name)); }

TmkThread::~TmkThread()
{
    // A thread object must never be destroyed while its thread runs.
    if (isRunning()) {
        Terminate();
        WaitFor();
    }
}

void TmkThread::Start() { start(); }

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
    Execute();
    FRunning = false;
}
