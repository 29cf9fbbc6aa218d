#pragma once
// Why a download failed, in a few plain words, read from what the downloader tool printed: the
// known messages of the tool and of the sites it reads map to a short reason and to what the
// user can do about it; any other failure is told by the tool's last error line.

#include <QString>

#include <chrono>

#include "platform/process.h"

namespace vantelo {

// What a user can do about a failure.
enum class FailureAction {
    None,
    UseCookies,       // sign in through the browser's cookies (Preferences, "Use cookies from…")
    UpdateDownloader, // the tool is older than the site ("Update Downloader")
};

struct FailureReason
{
    QString text; // "Not found (HTTP 404)"; empty when the output gives no reason
    FailureAction action = FailureAction::None;
};

// The reason a run with this output failed.
FailureReason failureReason(const QString& toolOutput);
// The same for output as keptToolOutput gives it (a row's kept output), read as it is.
FailureReason keptOutputReason(const QString& keptOutput);

// Why a run that printed no reason ended, when its end says it: it was stopped for printing
// nothing for too long, for taking too long or writing too much, it could not start, or a signal
// ended it. Empty for a run that ended by itself or was stopped on purpose.
QString runEndReason(const RunOutput& run, std::chrono::milliseconds silence = std::chrono::minutes(5));

// The exception a crashed tool stopped on: the last line of a Python traceback in its output
// ("http.cookiejar.LoadError: ..."), cut to a readable length; empty text when there is none.
QString toolCrashLine(const QString& output);

// The action as the user sees it: "Use cookies from…", "Update Downloader"; empty for none.
QString failureActionText(FailureAction action);

// How much of a run's output a row keeps: its last 64 KiB of text.
constexpr qsizetype kToolOutputLimit = 64 * 1024;

// A run's output as a row keeps it: line ends made "\n", each progress line (updates separated
// by carriage returns) reduced to its last update, and only the last kToolOutputLimit characters,
// starting on a whole line where one starts within them.
QString keptToolOutput(const QString& output);

} // namespace vantelo
