#include "api/TRefusalLog.h"

#include "foundation/TmkLogFile.h"

TRefusalLog::TRefusalLog(TWriter Writer)
    : FWriter(Writer ? std::move(Writer) : TWriter([](const QString& Line) { Log(Line); }))
{
}

void TRefusalLog::Refused(const QString& Client, const QString& What, qint64 NowMs)
{
    auto found = FWindows.find(Client);
    if (found == FWindows.end()) {
        if (FWindows.size() >= MaxClients) {
            if (FOthers.Count++ == 0)
                FOthers.StartMs = NowMs;
            FOthers.Last = What;
            return;
        }
        FWindows.insert(Client, TWindow { NowMs, 0, What });
        FWriter(QStringLiteral("Control API: refused %1 from %2").arg(What, Client));
        return;
    }
    ++found->Count;
    found->Last = What;
}

void TRefusalLog::Summarise(const QString& Client, const TWindow& Window)
{
    FWriter(QStringLiteral("Control API: refused %1 more from %2 in the last minute, the last %3")
                .arg(Window.Count)
                .arg(Client, Window.Last));
}

void TRefusalLog::Flush(qint64 NowMs)
{
    for (auto it = FWindows.begin(); it != FWindows.end();) {
        if (NowMs - it->StartMs < WindowMs) {
            ++it;
            continue;
        }
        // A client still refused goes on being counted by the minute; a quiet one is forgotten.
        if (it->Count == 0) {
            it = FWindows.erase(it);
            continue;
        }
        Summarise(it.key(), *it);
        it->StartMs = NowMs;
        it->Count = 0;
        ++it;
    }
    if (FOthers.Count > 0 && NowMs - FOthers.StartMs >= WindowMs) {
        Summarise(QStringLiteral("other addresses"), FOthers);
        FOthers = TWindow();
    }
}
