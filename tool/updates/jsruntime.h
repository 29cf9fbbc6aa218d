#pragma once
// The JavaScript runtime the tool can use on today's sites: Deno, Node, QuickJS or Bun, found in the
// tool folder or on PATH and new enough; and the tool's own version, which decides whether the tool
// may be told about the runtime at all.

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVersionNumber>

#include <optional>
#include <vector>

namespace vantelo {

struct JsRuntime
{
    QString name;    // as the tool spells it: "deno", "node", "quickjs", "bun"
    QString path;    // the program
    QString version; // its version answer, first line
    bool operator==(const JsRuntime&) const = default;
};

// The versions of a runtime that tool releases from `since` on take (QuickJS: its release date as
// year.month.day); an empty highest: no upper bound.
struct JsRuntimeRule
{
    QDate since;
    QString name;
    QVersionNumber lowest;
    QVersionNumber highest;
};
// Every rule, in the order of the tool releases that set them.
const std::vector<JsRuntimeRule>& jsRuntimeRules();

// The first usable runtime in the tool's order of preference (deno, node, quickjs, bun), each looked
// for in toolFolder first and then in the folders of path (a PATH value), usable by the tool of that
// release (none known: by the newest tool). Runs each candidate with `--version` (QuickJS: `--help`):
// call it off the user-interface thread.
std::optional<JsRuntime> findJsRuntime(const QString& toolFolder, const QString& path,
                                       const std::optional<QDate>& toolRelease = std::nullopt);

// Whether a runtime's version answer is one that the tool of that release takes (none known: the
// newest tool); the rules of the latest tool release on or before it apply. QuickJS-ng always passes.
bool jsRuntimeUsable(const QString& name, const QString& versionAnswer,
                     const std::optional<QDate>& toolRelease = std::nullopt);

// The `--js-runtimes` values for ToolOptions::jsRuntimes: the runtime with its path, only for a tool
// released on or after the day the option came (an older tool would reject the whole command line)
// and only when that tool takes the runtime's version.
QStringList jsRuntimeOptions(const std::optional<JsRuntime>& runtime, const std::optional<QDate>& toolRelease);

// What the window needs to know about the tools, gathered together.
struct ToolSurvey
{
    QString toolVersion;                // the tool's `--version` answer; empty when it did not answer
    std::optional<QDate> toolRelease;   // its release date
    std::optional<JsRuntime> jsRuntime; // none found
};

// Runs the tool (<toolFolder>/youtube-dl) with `--version` and looks for a runtime. Blocks.
ToolSurvey surveyTools(const QString& toolFolder, const QString& path);

// surveyTools on a thread of its own; done() on the creating thread. One start per object;
// destroying it waits for the survey.
class ToolSurveyRun : public QObject
{
    Q_OBJECT
public:
    explicit ToolSurveyRun(QObject* parent = nullptr) : QObject(parent) {}
    ~ToolSurveyRun() override;
    void start(const QString& toolFolder, const QString& path);

signals:
    void done(const vantelo::ToolSurvey& survey);

private:
    QThread* m_thread = nullptr;
};

} // namespace vantelo
