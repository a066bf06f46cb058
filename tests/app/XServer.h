#pragma once
// An X server of the test's own and xdotool on it, for the whole-program tests that need real
// windows.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace apptest {

// An Xvfb of the test's own; it picks a free display and says which.
class TXServer {
public:
    TXServer()
    {
        FProcess.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        if (!FProcess.waitForStarted(30000))
            return;
        QByteArray number;
        while (!number.contains('\n') && FProcess.waitForReadyRead(30000))
            number += FProcess.readAllStandardOutput();
        if (number.trimmed().toInt() > 0 || number.trimmed() == "0")
            FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~TXServer()
    {
        FProcess.terminate();
        FProcess.waitForFinished(10000);
    }
    // ":N", or empty when the server did not start.
    QString Display() const { return FDisplay; }

private:
    QProcess FProcess;
    QString FDisplay;
};

// Runs xdotool on Display; its standard output, trimmed (empty on failure).
inline QString XDoTool(const QString& Display, const QStringList& Arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), Arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

} // namespace apptest
