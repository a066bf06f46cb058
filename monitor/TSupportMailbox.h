#pragma once
#include <QString>

// The maker's support mailbox that exception reports are mailed to. The values come from the
// configuration settings; an empty server makes every send fail (and the report is kept on disk).
struct TSupportMailbox {
    QString Server;
    quint16 Port = 8025;
    // An e-mail address: the SMTP login and also sender, From, receipt recipient and recipient.
    QString Account;
    QString Password;
};
