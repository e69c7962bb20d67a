#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>

class QNetworkAccessManager;

namespace Varnesk {

class ConfigService;

// Sends one file's bytes to the anonymous upload service. No credential is involved: the
// file name carries what the service learns (the record's fields, the time, the system and
// program versions). The owner deletes the request after its first outcome signal.
// GUI thread only.
class AnonymousUploadRequest : public QObject
{
    Q_OBJECT
public:
    struct Params
    {
        quint8 type = 0;
        QString code1;
        QString code2;
        QString code3;
        QString code4;
        QString code5;
        QString batchCode;
        QDateTime time;
    };

    // Neither the manager nor the service is owned. The file name and URL are fixed here.
    AnonymousUploadRequest(const Params& params, const QByteArray& data, QNetworkAccessManager* manager,
                           ConfigService* configService, QObject* parent);

    void Upload();

    QString GetFileName() const { return _fileName; }
    QString GetUrl() const { return _url; }

    // "M", the major number on two digits, the minor number padded with a trailing "0".
    static QString GetOSVersion();
    // Two digits of each of the program version's first three numbers: 1.5.62.59 is 010562.
    static QString GetAppVersion();
    // Eight lower-case hexadecimal digits from the process's pseudo-random generator.
    static QString GenerateBatchCode();

    static QString FormatOSVersion(int major, int minor);
    static QString FormatAppVersion(const QString& version);
    static QString FileName(const Params& params, const QString& osVersion, const QString& appVersion);

signals:
    void AnonymousUploadDone(QString url);
    void AnonymousUploadFailed(QString message, QString url);
    void UploadProgress(qint64 sent, qint64 total);
    void AbortUpload();

private slots:
    void onUploadDone();
    void onReplyError(QNetworkReply::NetworkError code);
    void onSslErrors(QList<QSslError> errors);

private:
    Params _params;
    QByteArray _data;
    QNetworkAccessManager* _networkAccessManager = nullptr;
    ConfigService* _configService = nullptr;
    QString _url;
    QString _fileName;
    bool _started = false;
};

} // namespace Varnesk
