#pragma once
#include "tests/networks/TestIrcServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

// A local TLS chat server on a thread of its own, so its sending costs the main thread nothing. Once
// started it sends PerSecond messages a second, message n being Line(n, the send time in ms) (an IRC
// line without CR LF), every 10 ms what is due.
class TChatServerThread {
public:
    using TLine = std::function<QByteArray(int Number, const QByteArray& NowMs)>;

    TChatServerThread(int PerSecond, TLine Line)
        : FLine(std::move(Line))
    {
        FThread.start();
        FContext.moveToThread(&FThread);
        QMetaObject::invokeMethod(
            &FContext,
            [this, PerSecond] {
                FServer = std::make_unique<nettest::TestIrcServer>();
                FPacer = std::make_unique<QTimer>();
                FPacer->setInterval(10);
                QObject::connect(FPacer.get(), &QTimer::timeout, [this, PerSecond] { SendDue(PerSecond); });
            },
            Qt::BlockingQueuedConnection);
    }
    ~TChatServerThread()
    {
        QMetaObject::invokeMethod(
            &FContext,
            [this] {
                FPacer.reset();
                FServer.reset();
            },
            Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    QString Address() const { return FServer->Address(); }
    int Joins()
    {
        int joins = 0;
        QMetaObject::invokeMethod(
            &FContext, [&] { joins = FServer->Joins(); }, Qt::BlockingQueuedConnection);
        return joins;
    }
    void Start()
    {
        QMetaObject::invokeMethod(&FContext, [this] {
            FClock.start();
            FPacer->start();
        });
    }
    // Stops sending; the number sent.
    int Stop()
    {
        QMetaObject::invokeMethod(
            &FContext, [this] { FPacer->stop(); }, Qt::BlockingQueuedConnection);
        return FSent;
    }

private:
    void SendDue(int PerSecond)
    {
        const int due = int(FClock.elapsed() * PerSecond / 1000);
        QByteArray lines;
        const QByteArray now = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        for (; FSent < due; ++FSent)
            lines += FLine(FSent, now) + "\r\n";
        if (!lines.isEmpty())
            FServer->Send(lines.chopped(2));
    }

    TLine FLine;
    QThread FThread;
    QObject FContext;
    std::unique_ptr<nettest::TestIrcServer> FServer;
    std::unique_ptr<QTimer> FPacer;
    QElapsedTimer FClock;
    int FSent = 0;
};
