#include "downloads/failurereason.h"

#include <cstring>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <optional>
#include <vector>

#include "platform/text.h"

namespace vantelo {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("FailureReason", text);
}

// One known message: a pattern in the tool's words (or the site's, which the tool passes on),
// the reason in plain words and what the user can do.
struct Rule
{
    QRegularExpression pattern;
    const char* reason;
    FailureAction action;
    // The message is the cause wherever it stands, also on a warning line: a missing runtime is
    // only warned about, and the error that follows names a symptom.
    bool anyLine = false;
};

QRegularExpression pattern(const char* text)
{
    return QRegularExpression(QString::fromUtf8(text), QRegularExpression::CaseInsensitiveOption);
}

// In order: the first rule that matches a line gives its reason.
const std::vector<Rule>& rules()
{
    static const std::vector<Rule> table = [] {
        std::vector<Rule> r;
        auto add = [&r](const char* p, const char* reason, FailureAction action, bool anyLine = false) {
            r.push_back({pattern(p), reason, action, anyLine});
        };
        using A = FailureAction;
        // Sign-in and the bot check; the site's own words, passed on by the tool.
        add("Sign in to confirm you(’|'|&#39;)?re not a bot",
            QT_TRANSLATE_NOOP("FailureReason", "Bot check: sign-in needed"), A::UseCookies);
        add("Sign in to confirm your age|confirm your age|age-restricted",
            QT_TRANSLATE_NOOP("FailureReason", "Age check: sign-in needed"), A::UseCookies);
        add("Private video|This video is private", QT_TRANSLATE_NOOP("FailureReason", "Private video"), A::UseCookies);
        // Geo-blocking before removal: "This video is not available from your location".
        add("not available from your location|geo restriction|geo-restricted|"
            "not made this video available in your country",
            QT_TRANSLATE_NOOP("FailureReason", "Not available in your country"), A::None);
        add("This video has been removed|Video unavailable|This video is no longer available|"
            "This video does not exist|account associated with this video has been terminated",
            QT_TRANSLATE_NOOP("FailureReason", "Video removed or unavailable"), A::None);
        add("only available for registered users|Login details are needed|login required|"
            "--cookies-from-browser or --cookies|Use --cookies, --cookies-from-browser",
            QT_TRANSLATE_NOOP("FailureReason", "Sign-in needed"), A::UseCookies);
        add("No supported JavaScript runtime",
            QT_TRANSLATE_NOOP("FailureReason", "The downloader needs a JavaScript runtime"), A::UpdateDownloader, true);
        add("Unable to extract", QT_TRANSLATE_NOOP("FailureReason", "The downloader cannot read this site"),
            A::UpdateDownloader);
        add("Unsupported URL", QT_TRANSLATE_NOOP("FailureReason", "The downloader does not know this site"),
            A::UpdateDownloader);
        add("HTTP Error 403", QT_TRANSLATE_NOOP("FailureReason", "Forbidden (HTTP 403)"), A::None);
        add("HTTP Error 404", QT_TRANSLATE_NOOP("FailureReason", "Not found (HTTP 404)"), A::None);
        add("HTTP Error 410", QT_TRANSLATE_NOOP("FailureReason", "Gone (HTTP 410)"), A::None);
        add("HTTP Error 429", QT_TRANSLATE_NOOP("FailureReason", "Too many requests (HTTP 429)"), A::None);
        add("No space left on device|Disk quota exceeded",
            QT_TRANSLATE_NOOP("FailureReason", "No space left on the disk"), A::None, true);
        add("Permission denied", QT_TRANSLATE_NOOP("FailureReason", "No permission to write the file"), A::None);
        add("Network is unreachable|No route to host", QT_TRANSLATE_NOOP("FailureReason", "Network unreachable"),
            A::None);
        add("Name or service not known|Temporary failure in name resolution|nodename nor servname|"
            "getaddrinfo failed|No address associated with hostname",
            QT_TRANSLATE_NOOP("FailureReason", "Server name not found"), A::None);
        add("Connection refused", QT_TRANSLATE_NOOP("FailureReason", "Connection refused"), A::None);
        add("timed out", QT_TRANSLATE_NOOP("FailureReason", "Timed out"), A::None);
        return r;
    }();
    return table;
}

// Any other HTTP status the server answered with.
const QRegularExpression kHttpError(QStringLiteral("HTTP Error (\\d{3})"));

std::optional<FailureReason> matchLine(const QString& line, bool anyLineOnly)
{
    for (const Rule& rule : rules())
        if ((!anyLineOnly || rule.anyLine) && rule.pattern.match(line).hasMatch())
            return FailureReason{translated(rule.reason), rule.action};
    if (anyLineOnly)
        return std::nullopt;
    if (const QRegularExpressionMatch m = kHttpError.match(line); m.hasMatch())
        return FailureReason{
            translated(QT_TRANSLATE_NOOP("FailureReason", "Server error (HTTP %1)")).arg(m.captured(1)),
            FailureAction::None};
    return std::nullopt;
}

bool isErrorLine(const QString& line)
{
    return line.startsWith(QLatin1String("ERROR:"));
}

// A line of the tool's as a reason: at most 200 characters, "…" where it is cut.
QString shortened(const QString& line)
{
    return boundedText(line, 200, u"\u2026");
}

// The tool's own error line as a reason: without its "ERROR:" label and without the request to
// report the problem that the tool adds to unexpected errors.
QString plainErrorLine(QString line)
{
    line = line.mid(6).trimmed();
    if (const qsizetype report = line.indexOf(QLatin1String("; please report this issue")); report > 0)
        line.truncate(report);
    return shortened(line);
}

// The exception a crashed tool stopped on, in output as keptToolOutput gives it.
QString crashLineIn(const QString& kept)
{
    const qsizetype traceback = kept.lastIndexOf(QLatin1String("Traceback (most recent call last):"));
    if (traceback < 0)
        return {};
    const QStringList lines = kept.mid(traceback).split(u'\n');
    for (qsizetype i = lines.size() - 1; i > 0; --i)
        // The traceback's frames are indented; the exception stands at the start of its line.
        if (!lines[i].trimmed().isEmpty() && !lines[i].front().isSpace())
            return shortened(lines[i].trimmed());
    return {};
}

} // namespace

FailureReason failureReason(const QString& toolOutput)
{
    return keptOutputReason(keptToolOutput(toolOutput));
}

FailureReason keptOutputReason(const QString& keptOutput)
{
    const QStringList lines = keptOutput.split(u'\n', Qt::SkipEmptyParts);
    // The newest error first: the tool ends on the error that stopped it.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (isErrorLine(lines[i]))
            if (auto reason = matchLine(lines[i], false))
                return *reason;
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (auto reason = matchLine(lines[i], true))
            return *reason;
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (isErrorLine(lines[i]))
            return {plainErrorLine(lines[i]), FailureAction::None};
    return {crashLineIn(keptOutput), FailureAction::None};
}

QString toolCrashLine(const QString& output)
{
    return crashLineIn(keptToolOutput(output));
}

QString runEndReason(const RunOutput& run, std::chrono::milliseconds silence)
{
    switch (run.end) {
    case RunEnd::Silent: {
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(silence).count();
        if (minutes >= 2)
            return QCoreApplication::translate("FailureReason",
                                               "The downloader printed nothing for %1 minutes and was stopped")
                .arg(minutes);
        return QCoreApplication::translate("FailureReason",
                                           "The downloader printed nothing for too long and was stopped");
    }
    case RunEnd::DeadlinePassed:
        return QCoreApplication::translate("FailureReason", "The downloader took too long and was stopped");
    case RunEnd::Overflowed:
        return QCoreApplication::translate("FailureReason", "The downloader printed too much and was stopped");
    case RunEnd::NotStarted:
        return run.startError.isEmpty()
                   ? QCoreApplication::translate("FailureReason", "The downloader could not be started")
                   : QCoreApplication::translate("FailureReason", "The downloader could not be started: %1")
                         .arg(run.startError);
    case RunEnd::Exited:
        if (run.exitStatus > 128) {
            const int signal = run.exitStatus - 128;
            return QCoreApplication::translate("FailureReason", "The downloader was ended by signal %1 (%2)")
                .arg(signal)
                .arg(QString::fromLocal8Bit(strsignal(signal)));
        }
        return {};
    case RunEnd::Stopped:
        return {};
    }
    return {};
}

QString failureActionText(FailureAction action)
{
    switch (action) {
    case FailureAction::None:
        return {};
    case FailureAction::UseCookies:
        return translated(QT_TRANSLATE_NOOP("FailureReason", "Use cookies from…"));
    case FailureAction::UpdateDownloader:
        return translated(QT_TRANSLATE_NOOP("FailureReason", "Update Downloader"));
    }
    return {};
}

QString keptToolOutput(const QString& output)
{
    QString text = output;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.contains(u'\r')) {
        QStringList lines = text.split(u'\n');
        for (QString& line : lines) {
            // A progress line: its updates are separated by carriage returns; the last one stands.
            QStringList updates = line.split(u'\r', Qt::SkipEmptyParts);
            line = updates.isEmpty() ? QString() : updates.last();
        }
        text = lines.join(u'\n');
    }
    if (text.size() > kToolOutputLimit) {
        text = text.right(kToolOutputLimit);
        if (const qsizetype newline = text.indexOf(u'\n'); newline >= 0 && newline + 1 < text.size())
            text = text.mid(newline + 1);
    }
    return text;
}

} // namespace vantelo
