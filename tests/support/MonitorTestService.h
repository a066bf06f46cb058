#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace gvtest {

// One packet as the service received it, taken apart with its own frame reader and Qt's XML
// reader (independent of the program's packet code).
struct RecordedPacket {
    struct Child {
        QString Name;
        QString Text; // the element's own text, without its children's
        QList<QPair<QString, QString>> Children;
    };
    QByteArray Frame; // total field included
    QByteArray Xml;
    QString Type, SubType;
    QList<QPair<QString, QString>> Attributes;
    QList<Child> Children;
    QList<QByteArray> Streams;
    QByteArray Payload; // the streamed payload after the frame, when announced

    // Own text of the first child named Name, or a null string.
    QString ChildText(const QString& Name) const;
    QString Attribute(const QString& Name) const;
};

// A real monitor service on 127.0.0.1 for tests, running on the thread that creates it (the
// test's event loop must run, e.g. in gvtest::WaitUntil). Its port is bound at construction but
// accepts nothing until Listen, so a client sees "connection refused" until then. On each
// connection it speaks first with "serverinfo" (unless silent), checks a login's token with its
// own MD5 of the UTF-16 LE bytes of secret + uid, answers it, and records every packet.
class MonitorTestService : public QObject {
public:
    explicit MonitorTestService(const QString& SharedSecret);
    ~MonitorTestService() override;

    quint16 Port() const { return FPort; }
    // Starts accepting connections; false when the system refuses.
    bool Listen();

    // "serverinfo" contents.
    void SetProtocolVersion(int Value) { FProtocolVersion = Value; }
    void SetServiceVersion(const QString& Value) { FServiceVersion = Value; }
    void SetUid(const QString& Value) { FUid = Value; }
    // Silent: no "serverinfo" and no login answers.
    void SetSilent(bool Value) { FSilent = Value; }
    // Called for each recorded packet, after the login handling.
    void SetOnPacket(std::function<void(const RecordedPacket&)> Handler) { FOnPacket = std::move(Handler); }

    // Aborts every open connection (the client sees a reset).
    void DropConnections();
    // Writes Bytes to the newest connection as they are; false when there is none.
    bool SendRaw(const QByteArray& Bytes);
    // Frames Xml (UTF-8) with the streams and sends it; Payload, when not null, follows as a
    // streamed payload (its 64-bit length inside the frame). Without streams the payload is
    // announced by a stream count of -1, with streams Xml must carry sc="1".
    bool SendPacket(const QByteArray& Xml, const QList<QByteArray>& Streams = {},
        const QByteArray& Payload = QByteArray());
    // The frame bytes for Xml and Streams, as the wire format defines them.
    static QByteArray Frame(const QByteArray& Xml, const QList<QByteArray>& Streams = {},
        const QByteArray& Payload = QByteArray());
    // The expected login token, computed here byte by byte.
    static QString ExpectedToken(const QString& Secret, const QString& Uid);

    const QList<RecordedPacket>& Packets() const { return FPackets; }
    // Recorded packets of one type, in arrival order.
    QList<RecordedPacket> PacketsOf(const QString& Type) const;
    // Own texts of every status child named Identifier, in arrival order.
    QStringList StatusValues(const QString& Identifier) const;
    void ClearPackets() { FPackets.clear(); }
    int ConnectionCount() const { return FConnectionCount; }
    int OpenConnections() const { return int(FSockets.size()); }
    int LoginsAccepted() const { return FLoginsAccepted; }
    int LoginsRejected() const { return FLoginsRejected; }
    // Negative totals seen, in order.
    const QList<qint32>& InvalidSizes() const { return FInvalidSizes; }

private:
    void Accept();
    void Read(QTcpSocket* Socket);
    // Takes one frame (and its payload) off the buffer; false when incomplete.
    bool TakeFrame(QByteArray& Buffer, QTcpSocket* Socket);
    void Handle(const RecordedPacket& Packet, QTcpSocket* Socket);

    int FHandle = -1;
    quint16 FPort = 0;
    QTcpServer FServer;
    QString FSharedSecret;
    int FProtocolVersion = 1;
    QString FServiceVersion = QStringLiteral("2.5");
    QString FUid = QStringLiteral("{5B3C2A10-7F44-4E21-9D0B-1C8E6A2F9B31}");
    bool FSilent = false;
    std::function<void(const RecordedPacket&)> FOnPacket;
    QList<QTcpSocket*> FSockets;
    QHash<QTcpSocket*, QByteArray> FBuffers;
    QList<RecordedPacket> FPackets;
    int FConnectionCount = 0;
    int FLoginsAccepted = 0;
    int FLoginsRejected = 0;
    QList<qint32> FInvalidSizes;
};

} // namespace gvtest
