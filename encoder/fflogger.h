// Routes the FFmpeg libraries' log (av_log) into the application's log under the logging
// category "vantelo.ffmpeg": errors and warnings as qWarning, information as qInfo, the rest
// as qDebug. The routing is installed once for the process and stays.
#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcFFmpeg)

class TFFLogger : public QObject
{
    Q_OBJECT
public:
    explicit TFFLogger(QObject* owner = nullptr);
    ~TFFLogger() override;

    // Installs the routing (once per process; later calls do nothing).
    static void Install();

    // The last error line FFmpeg logged on the calling thread (empty after ClearLastError).
    static QString LastError();
    static void ClearLastError();
};
