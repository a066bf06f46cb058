#include "monitor/TExceptionInfo.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <typeinfo>

namespace {

std::atomic<bool> GThrowTracking { false };

constexpr int MaxFrames = 64;

// The stack of the last exception raised on this thread, recorded by the throw hook.
struct TThrowRecord {
    const void* Object = nullptr;
    const std::type_info* Type = nullptr;
    void* Frames[MaxFrames];
    int Count = 0;
    qint64 TimeMs = 0;
};
thread_local TThrowRecord GLastThrow;
thread_local bool GInThrowHook = false;

using TThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

TThrowFunction RealThrow()
{
    static const auto real = reinterpret_cast<TThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return real;
}

// RaisePoint is the throw hook's return address: the recorded stack starts there.
__attribute__((noinline)) void RecordThrow(void* Object, std::type_info* Type, void* RaisePoint)
{
    if (GInThrowHook)
        return;
    GInThrowHook = true;
    constexpr int hookFrames = 4;
    void* frames[MaxFrames + hookFrames];
    const int count = backtrace(frames, MaxFrames + hookFrames);
    // The frames before the raise point lie in this function, the throw hook and whatever wraps
    // backtrace (a sanitizer's interceptor adds one): skip them by address, not by count.
    int first = 0;
    while (first < hookFrames && first < count && frames[first] != RaisePoint)
        ++first;
    if (first == hookFrames || first == count)
        first = 2;
    GLastThrow.Count = 0;
    for (int i = first; i < count && GLastThrow.Count < MaxFrames; ++i)
        GLastThrow.Frames[GLastThrow.Count++] = frames[i];
    GLastThrow.Object = Object;
    GLastThrow.Type = Type;
    GLastThrow.TimeMs = QDateTime::currentMSecsSinceEpoch();
    GInThrowHook = false;
}

} // namespace

// Every C++ throw of the program passes through here, so the stack can be taken while the
// raising frames still exist; the runtime's own implementation then does the throw.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* Object, std::type_info* Type, void (*Destructor)(void*))
{
    if (GThrowTracking.load(std::memory_order_relaxed))
        RecordThrow(Object, Type, __builtin_return_address(0));
    const TThrowFunction real = RealThrow();
    if (!real)
        std::abort();
    real(Object, Type, Destructor);
    __builtin_unreachable();
}
} // namespace __cxxabiv1

void SetThrowTracking(bool Enabled)
{
    if (Enabled) {
        RealThrow();
        // The first backtrace loads the unwinder; do it now rather than inside a throw.
        void* frame[1];
        backtrace(frame, 1);
    }
    GThrowTracking = Enabled;
}

bool ThrowTracking()
{
    return GThrowTracking;
}

QString DemangledName(const char* Name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(Name, nullptr, nullptr, &status);
    if (status != 0 || !readable)
        return QString::fromLatin1(Name);
    const QString result = QString::fromUtf8(readable);
    std::free(readable);
    return result;
}

TExceptionInfo CaptureException(std::exception_ptr E, const QString& ThreadDescription)
{
    TExceptionInfo info;
    info.ThreadDescription = ThreadDescription;
    if (!E) {
        info.ClassName = QStringLiteral("Unknown exception");
        return info;
    }
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(E);
    } catch (const std::exception& error) {
        type = &typeid(error);
        object = dynamic_cast<const void*>(&error);
        info.Message = QString::fromUtf8(error.what());
    } catch (...) {
        type = abi::__cxa_current_exception_type();
    }
    info.ClassName = type ? DemangledName(type->name()) : QStringLiteral("Unknown exception");

    // Standard exceptions are matched by their object; others only by their type.
    const TThrowRecord& last = GLastThrow;
    const bool tracked
        = last.Count > 0 && type && last.Type && *last.Type == *type && (!object || object == last.Object);
    if (tracked) {
        info.Stack.assign(last.Frames, last.Frames + last.Count);
        info.Address = quintptr(last.Frames[0]);
        info.StackTime = QDateTime::fromMSecsSinceEpoch(last.TimeMs);
    }
    return info;
}

QString RenderStackFrame(void* Address)
{
    QString line = QStringLiteral("[%1]").arg(quintptr(Address), 16, 16, QLatin1Char('0')).toUpper();
    Dl_info symbol {};
    if (dladdr(Address, &symbol) && symbol.dli_sname && symbol.dli_saddr) {
        const quintptr offset = quintptr(Address) - quintptr(symbol.dli_saddr);
        line += QStringLiteral(" %1 + $%2").arg(DemangledName(symbol.dli_sname)).arg(offset, 0, 16);
    }
    return line;
}
