#include "ui/TCryptStream.h"

#include <QByteArray>

namespace {
constexpr quint32 Seed = 0x5EEDB10Cu;
}

TCryptStream::TCryptStream(QIODevice* Target)
    : FTarget(Target)
{
    setOpenMode(Target->openMode() | QIODevice::Unbuffered);
}

bool TCryptStream::seek(qint64 Position)
{
    QIODevice::seek(Position);
    return FTarget->seek(Position);
}

void TCryptStream::Scramble(char* Data, qint64 Size)
{
    quint32 state = Seed;
    for (qint64 i = 0; i < Size; ++i) {
        state = state * 1664525u + 1013904223u;
        Data[i] = char(quint8(Data[i]) ^ quint8(1 + (state >> 16) % 254));
    }
}

qint64 TCryptStream::readData(char* Data, qint64 MaxSize)
{
    const qint64 got = FTarget->read(Data, MaxSize);
    if (got > 0)
        Scramble(Data, got);
    return got;
}

qint64 TCryptStream::writeData(const char* Data, qint64 Size)
{
    QByteArray copy(Data, Size);
    Scramble(copy.data(), copy.size());
    return FTarget->write(copy);
}
