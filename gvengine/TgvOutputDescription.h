#pragma once
#include "engine/api/gvEngineApi.h"
#include "gvengine/TgvRuntime.h"

#include <memory>
#include <vector>

// The engine's description of its program output, for renderers beside the output window: the
// scenes on air as TgvRuntime::PaintOutput paints them, the pictures they show and a call after
// every frame.
class TgvOutputDescription : public TgvObject<IgvOutputDescription> {
public:
    explicit TgvOutputDescription(std::shared_ptr<TgvRuntime> Runtime);

    QByteArray DescribeOutput() override;
    QImage GetPicture(const QString& Id) override;
    QByteArray DescribeFonts() override;
    QString GetFontFile(const QString& Id) override;
    int AddFrameObserver(std::function<void(qint64 Frame)> Observer) override;
    void RemoveFrameObserver(int Cookie) override;

private:
    // Finds the faces of the project's texts and their files, once.
    void FindFonts();

    struct TFace {
        QString Family;
        int Weight;
        bool Italic;
        QString File;
    };
    std::shared_ptr<TgvRuntime> FRuntime;
    bool FFontsFound = false;
    std::vector<TFace> FFaces;
};
