#include "api/TAuthThrottle.h"

#include <algorithm>

QString TAuthThrottle::ClientOf(const QHostAddress& Address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = Address.toIPv4Address(&isIpv4);
    if (isIpv4)
        return QHostAddress(ipv4).toString();
    Q_IPV6ADDR bytes = Address.toIPv6Address();
    std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

const TAuthThrottle::TRecord* TAuthThrottle::Recent(const QString& Client, qint64 NowMs) const
{
    const auto found = FFailures.constFind(Client);
    return found == FFailures.cend() || NowMs - found->LastMs > ForgetAfterMs ? nullptr : &*found;
}

bool TAuthThrottle::GlobalBoundReached(qint64 NowMs) const
{
    return qsizetype(FRecentFailures.size()) >= GlobalFailuresPerSecond
        && NowMs - FRecentFailures.front() < 1000;
}

int TAuthThrottle::DelayMs(const QString& Client, qint64 NowMs) const
{
    const TRecord* record = Recent(Client, NowMs);
    if (!record || record->Failures < FreeFailures)
        return 0;
    const int doublings = std::min(record->Failures - FreeFailures, 16);
    return int(std::min<qint64>(qint64(FirstDelayMs) << doublings, MaxDelayMs));
}

bool TAuthThrottle::Refuses(const QString& Client, qint64 NowMs) const
{
    return Recent(Client, NowMs) && GlobalBoundReached(NowMs);
}

void TAuthThrottle::Failed(const QString& Client, qint64 NowMs)
{
    FRecentFailures.push_back(NowMs);
    while (qsizetype(FRecentFailures.size()) > GlobalFailuresPerSecond)
        FRecentFailures.pop_front();
    auto found = FFailures.find(Client);
    if (found == FFailures.end()) {
        if (FFailures.size() >= MaxAddresses) {
            const auto quietest = std::min_element(FFailures.begin(), FFailures.end(),
                [](const TRecord& A, const TRecord& B) { return A.LastMs < B.LastMs; });
            FFailures.erase(quietest);
        }
        found = FFailures.insert(Client, TRecord());
    } else if (NowMs - found->LastMs > ForgetAfterMs) {
        found->Failures = 0;
    }
    ++found->Failures;
    found->LastMs = NowMs;
}
