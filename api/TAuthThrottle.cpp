#include "api/TAuthThrottle.h"

#include <algorithm>

int TAuthThrottle::DelayMs(const QString& Address, qint64 NowMs) const
{
    const auto found = FFailures.constFind(Address);
    if (found == FFailures.cend() || NowMs - found->LastMs > ForgetAfterMs || found->Failures < FreeFailures)
        return 0;
    const int doublings = std::min(found->Failures - FreeFailures, 16);
    return int(std::min<qint64>(qint64(FirstDelayMs) << doublings, MaxDelayMs));
}

void TAuthThrottle::Failed(const QString& Address, qint64 NowMs)
{
    auto found = FFailures.find(Address);
    if (found == FFailures.end()) {
        if (FFailures.size() >= MaxAddresses) {
            const auto quietest = std::min_element(FFailures.begin(), FFailures.end(),
                [](const TRecord& A, const TRecord& B) { return A.LastMs < B.LastMs; });
            FFailures.erase(quietest);
        }
        found = FFailures.insert(Address, TRecord());
    } else if (NowMs - found->LastMs > ForgetAfterMs) {
        found->Failures = 0;
    }
    ++found->Failures;
    found->LastMs = NowMs;
}
