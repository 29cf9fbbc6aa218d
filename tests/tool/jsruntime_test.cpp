// Finding a JavaScript runtime the tool can use, with stand-in runtimes in a test PATH and tool folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include "tool/updates/jsruntime.h"

using namespace vantelo;

namespace {

struct StandIn
{
    const char* folder;  // "tool" or "path"
    const char* program; // its file name
    const char* answer;  // what it prints
    int status;          // its exit status
};

struct RuntimeCase
{
    const char* name;
    std::vector<StandIn> standIns;
    const char* found;  // the runtime's name; "" for none
    const char* folder; // where the found one is
};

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
        const QString file =
            (QLatin1String(s.folder) == "tool" ? toolFolder : pathFolder) + u'/' + QString::fromLatin1(s.program);
        QFile script(file);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho '%1'\nexit %2\n").arg(s.answer).arg(s.status).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // An empty folder first: a PATH entry without the program is passed over.
    const QString path = root.filePath(QStringLiteral("empty")) + QDir::listSeparator() + pathFolder;
    const std::optional<JsRuntime> runtime = findJsRuntime(toolFolder, path);
    if (QLatin1String(c.found).isEmpty()) {
        EXPECT_FALSE(runtime.has_value()) << runtime->name.toStdString();
        return;
    }
    ASSERT_TRUE(runtime.has_value());
    EXPECT_EQ(runtime->name, QString::fromLatin1(c.found));
    const QString folder = QLatin1String(c.folder) == "tool" ? toolFolder : pathFolder;
    EXPECT_EQ(QFileInfo(runtime->path).absolutePath(), QFileInfo(folder).absoluteFilePath());
}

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
        RuntimeCase{"BunAccepted", {{"path", "bun", "1.2.21", 0}}, "bun", "path"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
