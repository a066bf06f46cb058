#pragma once
#include <QIODevice>

// Scrambles what passes through it to or from another device (not owned): every byte is combined
// by exclusive or with the next value (1 to 254) of a generator restarted from a fixed seed at the
// start of each read or write call, so scrambling twice in the same calls gives the bytes back.
class TCryptStream : public QIODevice {
public:
    explicit TCryptStream(QIODevice* Target);

    bool isSequential() const override { return FTarget->isSequential(); }
    qint64 size() const override { return FTarget->size(); }
    qint64 pos() const override { return FTarget->pos(); }
    bool seek(qint64 Position) override;

    // Scrambles Size bytes in place as one call would.
    static void Scramble(char* Data, qint64 Size);

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    QIODevice* FTarget;
};
