/*
 * Collects FFmpeg's log output into whole lines for Qt logging and remembers the latest error line
 * for each thread. Install hooks logCallback in once; LastError and ClearLastError touch only the
 * calling thread's text, so an error must be read on the thread that met it.
 */
#include "encoder/fflogger.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

Q_LOGGING_CATEGORY(lcFFmpeg, "vantelo.ffmpeg", QtInfoMsg)

namespace {

thread_local QString tlLastError;
thread_local int tlPrintPrefix = 1;
// Text waiting for its newline; one buffer per thread keeps lines from parallel stages from
// mixing.
thread_local QByteArray tlPending;

void logCallback(void* avcl, int level, const char* fmt, va_list vl)
{
    if (level > av_log_get_level())
        return;
    char line[1024];
    va_list copy;
    va_copy(copy, vl);
    av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &tlPrintPrefix);
    va_end(copy);
    tlPending.append(line);
    // FFmpeg may build one line from several calls; report whole lines only
    if (!tlPending.endsWith('\n'))
        return;
    tlPending.chop(1);
    const QString text = QString::fromUtf8(tlPending);
    tlPending.clear();
    if (level <= AV_LOG_ERROR) {
        // Only errors replace this text, so a later warning leaves the last error readable.
        tlLastError = text.trimmed();
        qCWarning(lcFFmpeg).noquote() << text;
    } else if (level <= AV_LOG_WARNING) {
        qCWarning(lcFFmpeg).noquote() << text;
    } else if (level <= AV_LOG_INFO) {
        qCInfo(lcFFmpeg).noquote() << text;
    } else {
        qCDebug(lcFFmpeg).noquote() << text;
    }
}

} // namespace

TFFLogger::TFFLogger(QObject* owner) : QObject(owner)
{
    Install();
}

TFFLogger::~TFFLogger() = default;

void TFFLogger::Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_INFO);
        av_log_set_callback(logCallback);
    });
}

QString TFFLogger::LastError()
{
    return tlLastError;
}

void TFFLogger::ClearLastError()
{
    tlLastError.clear();
}
