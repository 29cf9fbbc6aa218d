// Finding a JavaScript runtime the tool can use, with stand-in runtimes in a test PATH and tool folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include "support/stand_in_program.h"
#include "tool/updates/jsruntime.h"
#include "tool/updates/releasefiles.h"

using namespace vantelo;

namespace {

struct StandIn
{
    // Anything other than "tool" is placed in the PATH folder.
    const char* folder;  // "tool" or "path"
    const char* program; // its file name
    const char* answer;  // what it prints
    // It matters for the outcome: a deno that prints a good version but exits with 1 is passed
    // over, while qjs is accepted with the same status.
    int status;          // its exit status
};

struct RuntimeCase
{
    const char* name;
    std::vector<StandIn> standIns;
    const char* found;               // the runtime's name; "" for none
    // Left empty when no runtime is expected, as the test returns before reading it.
    const char* folder;              // where the found one is
    // The default lets a row name the tool's version just where a later release changes the
    // outcome.
    const char* tool = "2025.11.12"; // the installed tool's version
};

// GoogleTest finds this by the argument's type and prints the case name on a failure instead of
// the struct's bytes.
void PrintTo(const RuntimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class JsRuntimeTest : public ::testing::TestWithParam<RuntimeCase>
{};

TEST_P(JsRuntimeTest, FindsTheFirstUsableRuntime)
{
    const RuntimeCase& c = GetParam();
    QTemporaryDir root;
    const QString toolFolder = root.filePath(QStringLiteral("tool"));
    const QString pathFolder = root.filePath(QStringLiteral("bin"));
    QDir().mkpath(toolFolder);
    QDir().mkpath(pathFolder);
    for (const StandIn& s : c.standIns) {
        // The wrapper compares the text; == on two plain char pointers would compare addresses.
        const QString file =
            (QLatin1String(s.folder) == "tool" ? toolFolder : pathFolder) + u'/' + QString::fromLatin1(s.program);
        ASSERT_TRUE(test::WriteStandInProgram(file, QString::fromLatin1(s.answer), s.status));
    }
    // An empty folder first: a PATH entry without the program is passed over.
    const QString path = root.filePath(QStringLiteral("empty")) + QDir::listSeparator() + pathFolder;
    // The first PATH entry names a folder this test does not create, so the search has to get past
    // it to reach the second.
    const std::optional<JsRuntime> runtime =
        findJsRuntime(toolFolder, path, toolVersionDate(QString::fromLatin1(c.tool)));
    if (QLatin1String(c.found).isEmpty()) {
        // The message is built when the check fails, which is when there is a runtime to take the
        // name from.
        EXPECT_FALSE(runtime.has_value()) << runtime->name.toStdString();
        return;
    }
    ASSERT_TRUE(runtime.has_value());
    EXPECT_EQ(runtime->name, QString::fromLatin1(c.found));
    const QString folder = QLatin1String(c.folder) == "tool" ? toolFolder : pathFolder;
    // Both sides are made absolute so that the folders are compared and not the way they were
    // spelled. This tells the tool folder's deno from the one on PATH, which share a name.
    EXPECT_EQ(QFileInfo(runtime->path).absolutePath(), QFileInfo(folder).absoluteFilePath());
}

// DenoBeforeNode lists node first to show that the order of writing the programs does not decide.
// ToolFolderBeforePath has a usable deno in both places, so the folder alone picks the winner.
// Deno20PassedOverForNode22 shows that a version too old for the tool loses even from the tool
// folder: deno 2.0.0 is accepted for the 2025.11.12 tool, but for 2026.06.09 the search goes on to
// node on PATH.
INSTANTIATE_TEST_SUITE_P(
    Runtimes, JsRuntimeTest,
    ::testing::Values(
        RuntimeCase{"DenoOnPath",
                    {{"path", "deno", "deno 2.1.4 (stable, release, x86_64-unknown-linux-gnu)", 0}},
                    "deno",
                    "path"},
        RuntimeCase{"Node18Refused", {{"path", "node", "v18.19.0", 0}}, "", ""},
        RuntimeCase{"Node20Accepted", {{"path", "node", "v20.11.1", 0}}, "node", "path"},
        RuntimeCase{"NoneAtAll", {}, "", ""},
        RuntimeCase{"OldDenoPassedOverForNode",
                    {{"path", "deno", "deno 1.46.3 (stable, release, x86_64-unknown-linux-gnu)", 0},
                     {"path", "node", "v22.3.0", 0}},
                    "node",
                    "path"},
        RuntimeCase{
            "DenoBeforeNode", {{"path", "node", "v22.3.0", 0}, {"path", "deno", "deno 2.0.0", 0}}, "deno", "path"},
        RuntimeCase{"ToolFolderBeforePath",
                    {{"path", "deno", "deno 2.0.0", 0}, {"tool", "deno", "deno 2.5.6", 0}},
                    "deno",
                    "tool"},
        RuntimeCase{"FailingRuntimePassedOver", {{"tool", "deno", "deno 2.5.6", 1}}, "", ""},
        RuntimeCase{
            "QuickJsAnswersHelpWithAFailure", {{"path", "qjs", "QuickJS version 2024-01-13", 1}}, "quickjs", "path"},
        RuntimeCase{"OldQuickJsRefused", {{"path", "qjs", "QuickJS version 2021-03-27", 1}}, "", ""},
        RuntimeCase{"BunAccepted", {{"path", "bun", "1.2.21", 0}}, "bun", "path"},
        RuntimeCase{"Deno20PassedOverForNode22",
                    {{"tool", "deno", "deno 2.0.0 (stable, release, x86_64-unknown-linux-gnu)", 0},
                     {"path", "node", "v22.3.0", 0}},
                    "node",
                    "path",
                    "2026.06.09"},
        RuntimeCase{"BunAfter1314Refused", {{"path", "bun", "1.3.15", 0}}, "", "", "2026.06.09"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RuleCase
{
    const char* name;
    const char* tool;    // the installed tool's version answer
    const char* runtime; // the runtime's name
    const char* answer;  // its version answer
    // For a tool too old to take runtimes this is false whatever the runtime's version.
    bool passed;         // given to the tool
};

void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class JsRuntimeRuleTest : public ::testing::TestWithParam<RuleCase>
{};

TEST_P(JsRuntimeRuleTest, OnlyARuntimeTheInstalledToolTakesIsPassed)
{
    const RuleCase& c = GetParam();
    const std::optional<QDate> release = toolVersionDate(QString::fromLatin1(c.tool));
    // The runtime is filled in by hand, so the rules are tested without a search and without a
    // program to run.
    const JsRuntime runtime{QString::fromLatin1(c.runtime), QStringLiteral("/opt/rt"), QString::fromLatin1(c.answer)};
    if (release && toolTakesJsRuntimes(*release)) // an older tool is told about no runtime at all
        EXPECT_EQ(jsRuntimeUsable(runtime.name, runtime.version, release), c.passed);
    // A passed runtime is one option value made of name and path, such as "deno:/opt/rt"; a
    // refused one gives an empty list, not an empty string.
    const QStringList expected = c.passed ? QStringList{runtime.name + QStringLiteral(":/opt/rt")} : QStringList{};
    EXPECT_EQ(jsRuntimeOptions(runtime, release), expected);
}

// Rows come in pairs around a limit. For the 2026.06.09 tool deno is refused at 2.2.9 and taken at
// 2.3.0, and bun has a limit on both sides: 1.2.10 and 1.3.15 are refused, 1.3.14 is taken. Node
// 20.11.1 is taken by the 2025.12.08 tool and refused by the 2026.07.01 one, so the same answer
// can change with the tool alone.
INSTANTIATE_TEST_SUITE_P(
    Rules, JsRuntimeRuleTest,
    ::testing::Values(RuleCase{"Deno20ForTheFirstTool", "2025.11.12", "deno", "deno 2.0.0 (stable)", true},
                      RuleCase{"Deno22RefusedBy2026Tool", "2026.06.09", "deno", "deno 2.2.9 (stable)", false},
                      RuleCase{"Deno23For2026Tool", "2026.06.09", "deno", "deno 2.3.0 (stable)", true},
                      RuleCase{"Node20ForTheFirstTool", "2025.12.08", "node", "v20.11.1", true},
                      RuleCase{"Node20RefusedByALaterTool", "2026.07.01", "node", "v20.11.1", false},
                      RuleCase{"Node22ForALaterTool", "2026.07.01", "node", "v22.3.0", true},
                      RuleCase{"Bun1315ForTheFirstTool", "2025.11.12", "bun", "1.3.15", true},
                      RuleCase{"Bun1314For2026Tool", "2026.06.09", "bun", "1.3.14", true},
                      RuleCase{"Bun1315RefusedBy2026Tool", "2026.06.09", "bun", "1.3.15", false},
                      RuleCase{"Bun1210RefusedBy2026Tool", "2026.06.09", "bun", "1.2.10", false},
                      RuleCase{"QuickJsFor2026Tool", "2026.06.09", "quickjs", "QuickJS version 2025-04-26", true},
                      RuleCase{"OldToolGetsNone", "2023.03.04", "deno", "deno 2.5.6 (stable)", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsRuntimeRules, EachRuleNamesTheToolReleaseThatSetIt)
{
    QDate last;
    for (const JsRuntimeRule& rule : jsRuntimeRules()) {
        EXPECT_TRUE(rule.since.isValid());
        // The first comparison is with a null date, which sorts before valid ones. Equal dates
        // pass, so one release may set several rules.
        EXPECT_GE(rule.since, last); // in the order of the releases
        last = rule.since;
    }
}

} // namespace
