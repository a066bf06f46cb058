/*
 * Sends one finished message over SMTP through libcurl, blocking the caller until the transfer
 * ends or times out. Send builds the server address from the configured fields and refuses
 * unusable input before it touches the network. Each call has its own curl handle, so no
 * connection carries over to the next. A failure returns false and leaves its reason in
 * FErrorText.
 */
#include "monitor/TSmtpClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

struct TUpload {
    const QByteArray* Data;
    qsizetype Position = 0;
};

// Copies the next piece of the message into libcurl's buffer and moves the position on. With room
// for 64 bytes, a 100-byte message goes out as 64, then 36; a further call returns 0, which means
// the end of the data.
size_t ReadUpload(char* Buffer, size_t Size, size_t Count, void* User)
{
    auto* upload = static_cast<TUpload*>(User);
    const size_t length = qMin<size_t>(Size * Count, size_t(upload->Data->size() - upload->Position));
    std::memcpy(Buffer, upload->Data->constData() + upload->Position, length);
    upload->Position += qsizetype(length);
    return length;
}

struct TCurlDeleter {
    void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};
struct TSlistDeleter {
    void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};

} // namespace

TSmtpClient::TSmtpClient()
{
    static std::once_flag initialised;
    // Global setup is needed once per process; clients constructed at the same time on other
    // threads wait here until it is done.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool TSmtpClient::Send(const QString& Sender, const QStringList& Recipients, const QByteArray& Message)
{
    FErrorText.clear();
    // QUrl keeps a configured host from smuggling a path, user or other scheme into the address.
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(FHost, QUrl::StrictMode);
    url.setPort(FPort);
    // For SMTP, libcurl takes the URL path as the name to announce in its greeting; with an empty
    // path it uses the local host name.
    url.setPath(QLatin1Char('/') + FHeloName);
    // Strict parsing leaves the host empty when the configured name is malformed, so this also
    // catches a bad name.
    if (url.host().isEmpty() || !url.isValid() || Recipients.isEmpty()) {
        FErrorText = QStringLiteral("No mail server or recipient");
        return false;
    }

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) {
        FErrorText = QStringLiteral("libcurl could not start");
        return false;
    }
    std::unique_ptr<curl_slist, TSlistDeleter> recipients;
    // Appending returns the head of the list, so ownership is released for the call and taken back
    // from its result.
    for (const QString& recipient : Recipients)
        recipients.reset(
            curl_slist_append(recipients.release(), ('<' + recipient.toUtf8() + '>').constData()));
    QByteArray loginOptions;
    // PLAIN and LOGIN, for example, give "AUTH=PLAIN;AUTH=LOGIN".
    for (const QString& mechanism : FSaslMechanisms)
        loginOptions += (loginOptions.isEmpty() ? "AUTH=" : ";AUTH=") + mechanism.toLatin1();

    const QByteArray urlText = url.toEncoded(), from = '<' + Sender.toUtf8() + '>';
    const QByteArray user = FUserName.toUtf8(), password = FPassword.toUtf8();
    // libcurl keeps only pointers to this struct, the recipient list and the error buffer, so they
    // must outlive the transfer.
    TUpload upload { &Message };
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp");
    // Keeps libcurl from using signals for timeouts, since signals affect the whole process and
    // its other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(FTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
        if (!loginOptions.isEmpty())
            curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, loginOptions.constData());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(Message.size()));

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK)
        return true;
    // The buffer holds the detailed reason but can stay empty; the general text for the code then
    // stands in.
    FErrorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
    return false;
}
