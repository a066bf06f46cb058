/*
 * Ties a sink to an engine object for the binding's lifetime; moving a binding hands over the
 * cookie, so one owner detaches it.
 */
#include "engine/TgvEventSink.h"

TgvSinkBinding::TgvSinkBinding(
    const gvPtr<IgvEventSource>& Source, const QUuid& IID, TgvEventSink::THandler Handler)
    : FSource(Source)
    , FSink(new TgvEventSink(std::move(Handler)))
{
    if (FSource)
        FCookie = FSource->Advise(IID, FSink);
}

TgvSinkBinding::~TgvSinkBinding()
{
    Release();
}

// Cookie 0 in the source makes its Release skip Unadvise.
TgvSinkBinding::TgvSinkBinding(TgvSinkBinding&& Other) noexcept
    : FSource(std::move(Other.FSource))
    , FSink(std::move(Other.FSink))
    , FCookie(std::exchange(Other.FCookie, 0))
{
}

TgvSinkBinding& TgvSinkBinding::operator=(TgvSinkBinding&& Other) noexcept
{
    if (this != &Other) {
        // Detaches the present sink first, or its cookie would be lost while it stayed attached.
        Release();
        FSource = std::move(Other.FSource);
        FSink = std::move(Other.FSink);
        FCookie = std::exchange(Other.FCookie, 0);
    }
    return *this;
}

void TgvSinkBinding::Release()
{
    if (FSource && FCookie > 0)
        FSource->Unadvise(FCookie);
    FCookie = 0;
    FSink = nullptr;
    FSource = nullptr;
}
