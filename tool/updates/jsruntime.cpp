/*
 * Finds a JavaScript runtime that the tool's release accepts. Programs are probed for their
 * version, the answer is parsed by a pattern per runtime, and the result is compared with a dated
 * table of version ranges. surveyTools() asks the tool for its version first, because the release
 * date selects the rules that findJsRuntime() applies. Both block while child processes run, so
 * ToolSurveyRun moves the survey to a thread and delivers the result by signal on its own thread.
 */
#include "tool/updates/jsruntime.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVersionNumber>

#include "platform/process.h"
#include "tool/commands.h"
#include "tool/updates/releasefiles.h"

namespace vantelo {

namespace {

// The name and the file name are separate because they can differ: quickjs is looked up as the
// program qjs.
struct Candidate
{
    QString name;    // the tool's name for it
    QString program; // its file name
    QString probe;   // the argument that makes it name its version
};

// The order is the preference: findJsRuntime() tries one runtime in every folder before the next,
// so a usable deno late in the path wins over a node in the tool folder.
const Candidate kCandidates[] = {
    {QStringLiteral("deno"), QStringLiteral("deno"), QStringLiteral("--version")},
    {QStringLiteral("node"), QStringLiteral("node"), QStringLiteral("--version")},
    {QStringLiteral("quickjs"), QStringLiteral("qjs"), QStringLiteral("--help")},
    {QStringLiteral("bun"), QStringLiteral("bun"), QStringLiteral("--version")},
};

QVersionNumber versionAfter(const QString& text, const QString& pattern)
{
    // With the multiline option ^ matches at the start of any line, so a version below other
    // output is found too. No match gives a null version.
    const QRegularExpressionMatch m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
    return m.hasMatch() ? QVersionNumber::fromString(m.captured(1)) : QVersionNumber();
}

QString firstLine(const QString& text)
{
    // The outer trim drops blank lines at the top, the inner one a carriage return left at the end
    // of the line.
    return text.trimmed().section(u'\n', 0, 0).trimmed();
}

} // namespace

// The rows of one runtime must stay in order of date, since ruleFor() keeps the last one that
// fits. An empty last field means no upper bound.
const std::vector<JsRuntimeRule>& jsRuntimeRules()
{
    // The tool's changelog: the option and its runtimes came in 2025.11.12; 2026.06.09 raised Deno
    // and Node and took Bun only up to 1.3.14.
    static const std::vector<JsRuntimeRule> rules = {
        {QDate(2025, 11, 12), QStringLiteral("deno"), QVersionNumber(2, 0, 0), {}},
        {QDate(2025, 11, 12), QStringLiteral("node"), QVersionNumber(20), {}},
        {QDate(2025, 11, 12), QStringLiteral("quickjs"), QVersionNumber(2023, 12, 9), {}},
        {QDate(2025, 11, 12), QStringLiteral("bun"), QVersionNumber(1, 2, 11), {}},
        {QDate(2026, 6, 9), QStringLiteral("deno"), QVersionNumber(2, 3, 0), {}},
        {QDate(2026, 6, 9), QStringLiteral("node"), QVersionNumber(22), {}},
        {QDate(2026, 6, 9), QStringLiteral("quickjs"), QVersionNumber(2023, 12, 9), {}},
        {QDate(2026, 6, 9), QStringLiteral("bun"), QVersionNumber(1, 2, 11), QVersionNumber(1, 3, 14)},
    };
    return rules;
}

namespace {

// The rule for a runtime under the tool of that release: the one set by the latest release on or
// before it; none known: the newest. A tool older than every rule takes the first ones' runtimes
// (it is never told about them).
const JsRuntimeRule* ruleFor(const QString& name, const std::optional<QDate>& toolRelease)
{
    const JsRuntimeRule* found = nullptr;
    for (const JsRuntimeRule& rule : jsRuntimeRules()) {
        if (rule.name != name)
            continue;
        // For deno and a tool of 2026-01-15 the first row is taken and the one of 2026-06-09 is
        // too late, so 2.0.0 is the minimum. With no date each matching row replaces the one
        // before, ending at 2.3.0.
        if (!found || !toolRelease || rule.since <= *toolRelease)
            found = &rule;
    }
    return found;
}

QVersionNumber runtimeVersion(const QString& name, const QString& answer)
{
    // The prefix is part of each pattern: "deno 2.3.1" gives 2.3.1 and "v22.4.0" gives 22.4.0,
    // while bun prints the bare number.
    if (name == u"deno")
        return versionAfter(answer, QStringLiteral("^deno (\\d+(?:\\.\\d+)*)"));
    if (name == u"node")
        return versionAfter(answer, QStringLiteral("^v(\\d+(?:\\.\\d+)*)"));
    if (name == u"bun")
        return versionAfter(answer, QStringLiteral("^(\\d+(?:\\.\\d+)*)"));
    // QuickJS names its releases by date, so the date becomes a three-part version: 2023-12-09
    // turns into 2023.12.9 and compares like any other.
    if (name == u"quickjs") {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^QuickJS version (\\d{4})-(\\d{2})-(\\d{2})"),
                               QRegularExpression::MultilineOption)
                .match(answer);
        if (m.hasMatch())
            return QVersionNumber(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    return {};
}

} // namespace

bool jsRuntimeUsable(const QString& name, const QString& answer, const std::optional<QDate>& toolRelease)
{
    // Accepted at any version, before the table is consulted, because the quickjs rows hold dates
    // that only the other QuickJS's answer can be compared with.
    if (name == u"quickjs" && answer.contains(QStringLiteral("QuickJS-ng")))
        return true;
    const JsRuntimeRule* rule = ruleFor(name, toolRelease);
    const QVersionNumber v = runtimeVersion(name, answer);
    // A runtime without a rule, or an answer with no readable version, counts as unusable.
    if (!rule || v.isNull())
        return false;
    // Both ends are inclusive: under the 2026-06-09 rule bun 1.3.14 passes and 1.3.15 does not. A
    // minimum of 22 admits 22.0.0, since a longer version with equal leading parts compares as
    // higher.
    return v >= rule->lowest && (rule->highest.isNull() || v <= rule->highest);
}

std::optional<JsRuntime> findJsRuntime(const QString& toolFolder, const QString& path,
                                       const std::optional<QDate>& toolRelease)
{
    // The tool folder goes first, so a runtime installed there is preferred to the same one on the
    // path.
    QStringList folders;
    if (!toolFolder.isEmpty())
        folders << toolFolder;
    for (const QString& folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders << folder;
    for (const Candidate& c : kCandidates) {
        for (const QString& folder : folders) {
            const QFileInfo file(QDir(folder).filePath(c.program));
            if (!file.isFile() || !file.isExecutable())
                continue;
            RunRequest request;
            request.tool = file.absoluteFilePath();
            request.arguments = {c.probe};
            request.limits.deadline = std::chrono::seconds(20);
            request.limits.outputCap = 64 * 1024;
            // Waits for the child, for up to the 20 seconds above per program, so a search over
            // many folders can take a while.
            const RunOutput output = runToEnd(request);
            const QString answer = output.text();
            // QuickJS answers its --help with a failing status.
            if (!output.completed() || (c.name != u"quickjs" && output.exitStatus != 0))
                continue;
            // A runtime that is too old does not end the search; a later folder may hold a newer
            // one.
            if (jsRuntimeUsable(c.name, answer, toolRelease))
                return JsRuntime{c.name, file.absoluteFilePath(), firstLine(answer)};
        }
    }
    return std::nullopt;
}

QStringList jsRuntimeOptions(const std::optional<JsRuntime>& runtime, const std::optional<QDate>& toolRelease)
{
    // Checked again because the runtime may have been found under another release's rules. Without
    // a known tool release no option is given, since the tool might not understand it.
    if (!runtime || !toolRelease || !toolTakesJsRuntimes(*toolRelease) ||
        !jsRuntimeUsable(runtime->name, runtime->version, toolRelease))
        return {};
    // Name and path are joined by a colon, as in "deno:/opt/tool/deno".
    return {runtime->name + u':' + runtime->path};
}

ToolSurvey surveyTools(const QString& toolFolder, const QString& path)
{
    ToolSurvey survey;
    RunRequest request;
    request.tool = toolFolder + u'/' + kToolName;
    request.folder = toolFolder;
    request.arguments = versionArguments();
    request.limits.deadline = std::chrono::seconds(60);
    const RunOutput output = runToEnd(request);
    // If the tool cannot be run, its version and date are left unset and the search for a runtime
    // still goes ahead.
    if (output.completed() && output.exitStatus == 0) {
        survey.toolVersion = firstLine(QString::fromUtf8(output.out));
        survey.toolRelease = toolVersionDate(survey.toolVersion);
    }
    survey.jsRuntime = findJsRuntime(toolFolder, path, survey.toolRelease);
    return survey;
}

ToolSurveyRun::~ToolSurveyRun()
{
    // The thread uses this object, so destruction waits for the survey to finish, which can last
    // as long as the probes it is running.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ToolSurveyRun::start(const QString& toolFolder, const QString& path)
{
    // The thread pointer is not cleared after a survey, so one object runs one survey and later
    // calls do nothing.
    if (m_thread)
        return;
    m_thread = QThread::create([this, toolFolder, path] {
        const ToolSurvey survey = surveyTools(toolFolder, path);
        // Queued, so that done() is emitted on this object's thread and not on the survey's.
        QMetaObject::invokeMethod(
            this, [this, survey] { emit done(survey); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

} // namespace vantelo
