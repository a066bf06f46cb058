/*
 * Starts a browser process with a profile of its own, finds the debugging address of its page and
 * sends that page commands as JSON. The constructor goes from the port file to the page list to
 * the page's socket, and may give up on the way, so Ready() has to be checked before anything else
 * is called. All later methods go through Command(), which numbers each request and waits for the
 * answer with the same number.
 */
#pragma once
// Debian's chromium, headless, driven over its DevTools protocol with a WebSocket.
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>

namespace controltest {

class THeadlessBrowser {
public:
    static constexpr const char* Executable = "/usr/bin/chromium";

    THeadlessBrowser(int Width, int Height)
    {
        FProcess.setProgram(QString::fromLatin1(Executable));
        // With port 0 chromium picks a free port and writes it to DevToolsActivePort in the
        // profile folder. The folder is new for each browser, so the file cannot stem from an
        // earlier run.
        FProcess.setArguments({ "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--remote-debugging-port=0", "--user-data-dir=" + FProfile.path(),
            QStringLiteral("--window-size=%1,%2").arg(Width).arg(Height), "about:blank" });
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start();
        const QString portFile = FProfile.filePath("DevToolsActivePort");
        // On a timeout the socket was never opened, so Ready() stays false.
        if (!gvtest::WaitUntil([&portFile] { return QFile(portFile).size() > 0; }, 60000))
            return;
        QFile file(portFile);
        file.open(QIODevice::ReadOnly);
        // The port is the first line of the file; what follows it is not needed.
        const quint16 port = quint16(file.readLine().trimmed().toUInt());
        // The page that chromium opened: its own socket takes the page's commands.
        QNetworkAccessManager network;
        QByteArray list;
        // The list may be served before the page is in it, so it is requested again until one
        // appears.
        gvtest::WaitUntil([&] {
            std::unique_ptr<QNetworkReply> reply(network.get(
                QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)))));
            gvtest::WaitUntil([&reply] { return reply->isFinished(); });
            list = reply->readAll();
            return list.contains("\"page\"");
        });
        for (const QJsonValue target : QJsonDocument::fromJson(list).array())
            if (target.toObject().value("type").toString() == u"page") {
                FSocket.open(QUrl(target.toObject().value("webSocketDebuggerUrl").toString()));
                break;
            }
        // Answers carry the id of their command; messages without one are events, which are
        // dropped.
        QObject::connect(&FSocket, &QWebSocket::textMessageReceived, [this](const QString& Text) {
            const QJsonObject message = QJsonDocument::fromJson(Text.toUtf8()).object();
            if (message.contains("id"))
                FAnswers.insert(message.value("id").toInt(), message);
        });
        gvtest::WaitUntil([this] { return FSocket.state() == QAbstractSocket::ConnectedState; });
    }

    ~THeadlessBrowser()
    {
        FSocket.close();
        // The process must have ended before FProfile removes the folder it writes to.
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }

    bool Ready() const { return FSocket.state() == QAbstractSocket::ConnectedState; }

    // Sends a DevTools command and waits for its answer's "result"; empty when none came.
    QJsonObject Command(const QString& Method, const QJsonObject& Params = {})
    {
        // Ids start at 1 and are not reused, so a late answer cannot be taken for that of a later
        // command.
        const int id = ++FLastID;
        FSocket.sendTextMessage(QString::fromUtf8(QJsonDocument(
            QJsonObject { { "id", id }, { "method", Method },
                { "params", Params } }).toJson()));
        gvtest::WaitUntil([this, id] { return FAnswers.contains(id); }, 30000);
        // take() also removes the answer. A command that failed has no "result" and looks the same
        // as a timeout.
        return FAnswers.take(id).value("result").toObject();
    }

    // Returns on the command's answer, not when the page has finished loading; follow it with
    // WaitFor().
    void Navigate(const QString& Url) { Command("Page.navigate", { { "url", Url } }); }

    // The value of a JavaScript expression in the page.
    QJsonValue Evaluate(const QString& Expression)
    {
        // returnByValue sends the value itself as JSON instead of a handle to an object in the
        // page.
        return Command("Runtime.evaluate", { { "expression", Expression }, { "returnByValue", true } })
            .value("result")
            .toObject()
            .value("value");
    }

    // Waits until Expression is true in the page.
    bool WaitFor(const QString& Expression, int TimeoutMs = 20000)
    {
        // Only a real true counts: toBool() turns a number or a string into false, so the
        // expression should be a comparison.
        return gvtest::WaitUntil([&] { return Evaluate(Expression).toBool(); }, TimeoutMs);
    }

    // A key pressed and released as the keyboard sends it.
    void Press(const QString& Key, const QString& Code, int VirtualKey, const QString& Text = {})
    {
        // A key that types nothing, such as ArrowDown, goes as rawKeyDown; "a" with its text goes
        // as keyDown, which also enters the character.
        QJsonObject down { { "type", Text.isEmpty() ? "rawKeyDown" : "keyDown" }, { "key", Key },
            { "code", Code }, { "windowsVirtualKeyCode", VirtualKey } };
        if (!Text.isEmpty())
            down.insert("text", Text);
        Command("Input.dispatchKeyEvent", down);
        Command("Input.dispatchKeyEvent",
            { { "type", "keyUp" }, { "key", Key }, { "code", Code },
                { "windowsVirtualKeyCode", VirtualKey } });
    }

    // A PNG of the page as it shows now.
    QByteArray Screenshot()
    {
        // The picture comes as Base64 text; a failed command gives an empty array.
        return QByteArray::fromBase64(Command("Page.captureScreenshot").value("data").toString().toLatin1());
    }

private:
    // Declared first and so destroyed last, after the process and the socket.
    QTemporaryDir FProfile;
    QProcess FProcess;
    QWebSocket FSocket;
    QHash<int, QJsonObject> FAnswers;
    int FLastID = 0;
};

} // namespace controltest
