#pragma once
#include "engine/api/gvEngineApi.h"

#include <functional>

// An event sink that hands every engine event to a function. The program attaches one to each
// engine object whose events it follows; the function must not outlive what it captures, so the
// owner unadvises the sink before it goes.
class TgvEventSink : public TgvObject<IgvEventSink> {
public:
    using THandler = std::function<void(int DispID, const QVariantList& Arguments)>;

    explicit TgvEventSink(THandler Handler)
        : FHandler(std::move(Handler))
    {
    }
    void Invoke(int DispID, const QVariantList& Arguments) override
    {
        if (FHandler)
            FHandler(DispID, Arguments);
    }

private:
    THandler FHandler;
};

// Advises a sink on Source for the event interface IID and keeps the cookie; unadvises when it goes.
class TgvSinkBinding {
public:
    TgvSinkBinding() = default;
    TgvSinkBinding(const gvPtr<IgvEventSource>& Source, const QUuid& IID, TgvEventSink::THandler Handler);
    ~TgvSinkBinding();
    TgvSinkBinding(const TgvSinkBinding&) = delete;
    TgvSinkBinding& operator=(const TgvSinkBinding&) = delete;
    TgvSinkBinding(TgvSinkBinding&& Other) noexcept;
    TgvSinkBinding& operator=(TgvSinkBinding&& Other) noexcept;

    int Cookie() const { return FCookie; }

private:
    void Release();

    gvPtr<IgvEventSource> FSource;
    gvPtr<IgvEventSink> FSink;
    int FCookie = 0;
};
