#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>

#include <json/value.h>

namespace Varnesk {

// One JSON document posted to an endpoint of the account service, named by a key of the
// configuration document. The outcome arrives as signals, Finished() always last; a failed
// reply's body is offered to HandleError first, so that a specialisation can report the
// service's refusals itself. A request that fails for want of a connection (no host, no
// route, refused, or silent until its time-out) reports NoNetwork() instead of Failed().
// Only an https address is posted to. Used once: it deletes itself after Finished().
// GUI thread only.
class RESTRequest : public QObject
{
    Q_OBJECT
public:
    // Inactivity limit of a request: a reply that sends nothing for that long fails (code 5).
    static const int KDefaultTransferTimeoutMs = 60000;
    // Size above which a failed reply's body is not read on (and not parsed).
    static const int KMaxErrorBodyBytes = 1024 * 1024;
    // How much of a failed reply's body reaches the log.
    static const int KMaxLoggedBodyBytes = 4 * 1024;

    explicit RESTRequest(QObject* parent);

    // Posts the body in compact form to the URL the configuration key holds now.
    void SendRequest(const char* key, const Json::Value& body);
    // Called once, only for a failed reply, with the reply's body (null when it is not JSON).
    // Returns true when the error has been reported by the specialisation.
    virtual bool HandleError(QNetworkReply::NetworkError error, const Json::Value& body);

    void SetTransferTimeout(int milliseconds) { _transferTimeoutMs = milliseconds; }

    // The document as it is sent: compact, members in key order, raw UTF-8, one line feed.
    static QByteArray CompactJson(const Json::Value& value);
    static QString StyledJson(const Json::Value& value);

signals:
    void Success();
    void NoNetwork();
    void Failed(QNetworkReply::NetworkError error);
    void Finished();

public slots:
    void onFinish();
    void onSslErrors(QList<QSslError> errors);

private slots:
    void onReadyRead();

private:
    // Reports the outcome of a failed request, then Finished(), and goes.
    void Fail(QNetworkReply::NetworkError error, const Json::Value& body, bool noConnection);

    int _transferTimeoutMs = KDefaultTransferTimeoutMs;
    bool _finished = false;
    bool _abortedForSize = false;
};

} // namespace Varnesk
