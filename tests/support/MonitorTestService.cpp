/*
 * Plays the service end of a framed XML protocol over TCP: bytes from each connection become
 * recorded packets, and logins get an answer. Accept wires a new socket to Read, which collects
 * its bytes in a buffer of its own; TakeFrame cuts whole frames off that buffer, ParseXml fills in
 * the packet, and Handle records it and replies. Frame builds the bytes for the opposite
 * direction. The recorded state has no lock, so queries belong on the thread whose event loop
 * serves the sockets.
 */
#include "tests/support/MonitorTestService.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gvtest {

namespace {

void AppendLE32(QByteArray& Bytes, qint32 Value)
{
    // Low byte first on any host: 258 becomes 02 01 00 00, and -1 becomes four FF bytes.
    for (int shift = 0; shift < 32; shift += 8)
        Bytes.append(char((quint32(Value) >> shift) & 0xFF));
}

qint32 LE32(const char* P)
{
    return qFromLittleEndian<qint32>(P);
}

// Root attributes and children (with their own text and their children) through QXmlStreamReader.
void ParseXml(RecordedPacket& Packet)
{
    QXmlStreamReader reader(Packet.Xml);
    // Counts the open elements: 1 is inside the root, 2 inside one of its children, 3 inside a
    // grandchild.
    int depth = 0;
    // Malformed XML also makes atEnd true, so the loop ends there and the packet keeps what was
    // parsed before the error.
    for (reader.readNext(); !reader.atEnd(); reader.readNext()) {
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 1) {
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    Packet.Attributes.append({ attribute.name().toString(), attribute.value().toString() });
            } else if (depth == 2) {
                Packet.Children.append({ reader.name().toString(), QString(), {} });
            } else if (depth == 3) {
                // The name is taken first because readElementText moves the reader on to the end
                // tag. That end tag never reaches the branch below, so depth is lowered here by
                // hand. Text of deeper elements is folded into the grandchild's.
                const QString name = reader.name().toString();
                const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                Packet.Children.last().Children.append({ name, text });
                --depth;
            }
        } else if (reader.isEndElement()) {
            --depth;
        } else if (reader.isCharacters() && depth == 2 && !reader.isWhitespace()) {
            // A child's own text can arrive in several pieces, for example around a grandchild, so
            // pieces are appended; pieces of white space alone are dropped.
            Packet.Children.last().Text += reader.text().toString();
        }
    }
    Packet.Type = Packet.Attribute(QStringLiteral("type"));
    Packet.SubType = Packet.Attribute(QStringLiteral("subtype"));
}

} // namespace

QString RecordedPacket::ChildText(const QString& Name) const
{
    // A child that is present but has no text of its own also gives a null string, so the result
    // does not tell it from a missing one.
    for (const Child& child : Children) {
        if (child.Name == Name)
            return child.Text;
    }
    return QString();
}

QString RecordedPacket::Attribute(const QString& Name) const
{
    for (const auto& [name, value] : Attributes) {
        if (name == Name)
            return value;
    }
    return QString();
}

MonitorTestService::MonitorTestService(const QString& SharedSecret)
    : FSharedSecret(SharedSecret)
{
    FHandle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(FHandle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays 0 in the zeroed address, which lets the system pick a free one; getsockname
    // then reads the choice back. FPort remains 0 if either call fails.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(FHandle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        FPort = ntohs(address.sin_port);
    connect(&FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
}

MonitorTestService::~MonitorTestService()
{
    for (QTcpSocket* socket : FSockets) {
        // Disconnected first, because abort emits disconnected and the handler would otherwise
        // change FSockets during this loop.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    // After a successful Listen the server owns the descriptor and closes it; until then it is
    // closed here.
    if (FServer.isListening())
        FServer.close();
    else if (FHandle >= 0)
        ::close(FHandle);
}

bool MonitorTestService::Listen()
{
    if (FHandle < 0 || ::listen(FHandle, 16) != 0)
        return false;
    return FServer.setSocketDescriptor(FHandle);
}

void MonitorTestService::Accept()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        ++FConnectionCount;
        FSockets.append(socket);
        // Detached from the server, which would otherwise delete the socket as its child; this
        // class deletes it instead.
        socket->setParent(nullptr);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FSockets.removeOne(socket);
            FBuffers.remove(socket);
            socket->deleteLater();
        });
        if (!FSilent) {
            const QString info
                = QStringLiteral("<packet type=\"serverinfo\">\r\n<version>%1</version>\r\n"
                                 "<protocolversion>%2</protocolversion>\r\n<uid>%3</uid>\r\n</packet>")
                      .arg(FServiceVersion)
                      .arg(FProtocolVersion)
                      .arg(FUid);
            socket->write(Frame(info.toUtf8()));
        }
    }
}

void MonitorTestService::DropConnections()
{
    for (QTcpSocket* socket : FSockets)
        socket->abort();
}

bool MonitorTestService::SendRaw(const QByteArray& Bytes)
{
    if (FSockets.isEmpty())
        return false;
    QTcpSocket* socket = FSockets.last();
    socket->write(Bytes);
    socket->flush();
    return true;
}

bool MonitorTestService::SendPacket(
    const QByteArray& Xml, const QList<QByteArray>& Streams, const QByteArray& Payload)
{
    // Frame uses Payload only for its length, and the payload's bytes go after the frame, outside
    // its total.
    QByteArray bytes = Frame(Xml, Streams, Payload);
    bytes.append(Payload);
    return SendRaw(bytes);
}

QByteArray MonitorTestService::Frame(
    const QByteArray& Xml, const QList<QByteArray>& Streams, const QByteArray& Payload)
{
    QByteArray body;
    AppendLE32(body, qint32(Xml.size()));
    // A payload without streams is announced by a count of -1; with streams the document's
    // "sc" attribute must announce it.
    AppendLE32(body, !Payload.isNull() && Streams.isEmpty() ? -1 : qint32(Streams.size()));
    body.append(Xml);
    for (const QByteArray& stream : Streams) {
        AppendLE32(body, qint32(stream.size()));
        body.append(stream);
    }
    // Tests for null, not empty: an empty payload that is not null is still announced, with length
    // 0. The 64-bit length is written as a low half and a zero high half, so a payload must stay
    // below 2 GiB.
    if (!Payload.isNull()) {
        AppendLE32(body, qint32(Payload.size()));
        AppendLE32(body, 0);
    }
    // The total does not count its own four bytes: 10 bytes of Xml and one 3-byte stream give 4 +
    // 4 + 10 + 4 + 3 = 25, in a frame of 29 bytes.
    QByteArray frame;
    AppendLE32(frame, qint32(body.size()));
    return frame + body;
}

QString MonitorTestService::ExpectedToken(const QString& Secret, const QString& Uid)
{
    QByteArray bytes;
    for (const QChar c : Secret + Uid) {
        // Low byte before high byte, so "A1" is hashed as 41 00 31 00.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QList<RecordedPacket> MonitorTestService::PacketsOf(const QString& Type) const
{
    QList<RecordedPacket> found;
    for (const RecordedPacket& packet : FPackets) {
        if (packet.Type == Type)
            found.append(packet);
    }
    return found;
}

QStringList MonitorTestService::StatusValues(const QString& Identifier) const
{
    QStringList values;
    for (const RecordedPacket& packet : FPackets) {
        if (packet.Type != QLatin1String("status"))
            continue;
        for (const RecordedPacket::Child& child : packet.Children) {
            if (child.Name == Identifier)
                values.append(child.Text);
        }
    }
    return values;
}

void MonitorTestService::Read(QTcpSocket* Socket)
{
    QByteArray& buffer = FBuffers[Socket];
    buffer.append(Socket->readAll());
    // One read may bring part of a frame or several frames, so frames are taken until the rest is
    // incomplete.
    while (TakeFrame(buffer, Socket)) { }
}

bool MonitorTestService::TakeFrame(QByteArray& Buffer, QTcpSocket* Socket)
{
    if (Buffer.size() < 4)
        return false;
    const qint32 total = LE32(Buffer.constData());
    // A negative total has no body to skip: it is noted, only its four bytes go, and true lets the
    // loop continue with what follows.
    if (total < 0) {
        FInvalidSizes.append(total);
        Buffer.remove(0, 4);
        return true;
    }
    if (Buffer.size() < 4 + qint64(total) || total < 8)
        return false;
    RecordedPacket packet;
    packet.Frame = Buffer.left(4 + total);
    const char* p = packet.Frame.constData() + 4;
    const qint32 length = LE32(p);
    const qint32 count = LE32(p + 4);
    // The Xml starts after total, length and count, 12 bytes in. With 10 bytes of Xml and a 3-byte
    // stream, the stream's length is at 22, its data at 26, and position ends at 29. A count of -1
    // skips the loop, leaving position right behind the Xml.
    packet.Xml = packet.Frame.mid(12, length);
    qint64 position = 12 + length;
    for (qint32 i = 0; i < count; ++i) {
        const qint32 streamLength = LE32(packet.Frame.constData() + position);
        packet.Streams.append(packet.Frame.mid(position + 4, streamLength));
        position += 4 + streamLength;
    }
    // Must come before the payload check, which reads the "sc" attribute.
    ParseXml(packet);
    qint64 payloadLength = 0;
    if (count == -1 || packet.Attribute(QStringLiteral("sc")).toInt() > 0)
        payloadLength = qFromLittleEndian<qint64>(packet.Frame.constData() + position);
    // Nothing has been removed or recorded yet, so the same frame is simply parsed again once more
    // bytes arrive.
    if (Buffer.size() < packet.Frame.size() + payloadLength)
        return false;
    packet.Payload = Buffer.mid(packet.Frame.size(), payloadLength);
    Buffer.remove(0, packet.Frame.size() + payloadLength);
    Handle(packet, Socket);
    return true;
}

void MonitorTestService::Handle(const RecordedPacket& Packet, QTcpSocket* Socket)
{
    FPackets.append(Packet);
    if (Packet.Type == QLatin1String("login") && !FSilent) {
        // Uses the current uid, so after SetUid a token made from the previously announced one is
        // rejected. The comparison is case-sensitive and expects upper-case hex.
        const bool accepted = Packet.SubType == ExpectedToken(FSharedSecret, FUid);
        ++(accepted ? FLoginsAccepted : FLoginsRejected);
        const QByteArray answer = QByteArrayLiteral("<packet type=\"msg\" subtype=\"login\">\r\n<success>")
            + (accepted ? "1" : "0") + QByteArrayLiteral("</success>\r\n</packet>");
        // A rejected login is answered with 0 and the connection stays open.
        Socket->write(Frame(answer));
    }
    if (FOnPacket)
        FOnPacket(Packet);
}

} // namespace gvtest
