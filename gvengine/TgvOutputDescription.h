#pragma once
#include "engine/api/gvEngineApi.h"
#include "gvengine/TgvRuntime.h"

#include <memory>

// The engine's description of its program output, for renderers beside the output window: the
// scenes on air as TgvRuntime::PaintOutput paints them, the pictures they show and a call after
// every frame.
class TgvOutputDescription : public TgvObject<IgvOutputDescription> {
public:
    explicit TgvOutputDescription(std::shared_ptr<TgvRuntime> Runtime);

    QByteArray DescribeOutput() override;
    QImage GetPicture(const QString& Id) override;
    int AddFrameObserver(std::function<void(qint64 Frame)> Observer) override;
    void RemoveFrameObserver(int Cookie) override;

private:
    std::shared_ptr<TgvRuntime> FRuntime;
};
