// Start-up in a fresh or used HOME: folders, settings file, the extracted tool, the output folder.
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

#include "app_fixture.h"
#include "platform/plist.h"
#include "platform/process.h"
#include "tool/embedded_tool.h"

namespace {

// Starts the program in a test HOME and checks what it leaves on disk: folders, settings, the
// extracted tool and the output folder. Tests that need a used HOME call Start(), reset FForm so
// that the first form is gone, change the files and start again. File contents and stamps taken
// between the two starts tell whether the second one wrote anything.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Shows whether a file was touched even if its bytes are the same: writing in place changes the
// time, and putting a new file in its place normally changes the inode.
struct FileStamp
{
    ino_t inode = 0;
    timespec mtime{};
    bool operator==(const FileStamp& o) const
    {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileStamp Stamp(const QString& path)
{
    struct stat st
    {};
    // A failed stat gives the default stamp, so two stamps of a missing file are equal.
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_mtim};
}

} // namespace

// The parameter says whether HOME has a Documents folder at the first start.
class StartupTest : public AppTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(StartupTest, FirstStartMakesFoldersSettingsAndTool)
{
    const bool withDocuments = GetParam();
    // rmdir() removes only an empty folder, so the fixture must have put nothing in it.
    if (!withDocuments)
        ASSERT_TRUE(QDir(Home()).rmdir("Documents"));
    TFrmMain& form = Start();

    EXPECT_TRUE(QFileInfo(SupportDir()).isDir());
    EXPECT_TRUE(QFileInfo(ToolDir()).isDir());
    EXPECT_EQ(form.paths().appPath, ToolDir());
    EXPECT_EQ(form.paths().spath, SettingsFile());
    QString stored;
    ReadPlist(form.paths().spath, "OutputDir", stored);
    EXPECT_EQ(stored, OutputDir());
    EXPECT_EQ(form.paths().outputdir, OutputDir());
    EXPECT_EQ(form.Edit7->text(), OutputDir());
    // The default output folder is made one level deep only.
    EXPECT_EQ(QFileInfo(OutputDir()).isDir(), withDocuments);
    // Counts only in the run without Documents: the missing parent must not be created for the
    // sake of the default folder, although that path is still stored and shown.
    EXPECT_FALSE(!withDocuments && QFileInfo(Home() + "/Documents").exists());

    const QByteArrayView resource = resourceData(u"Resource_1");
    // An empty resource would equal the empty array ReadAll() gives for a missing file, so the
    // size is checked before the two are compared.
    ASSERT_GT(resource.size(), 100000);
    EXPECT_TRUE(resource.startsWith("#!/usr/bin/env python3\n"));
    EXPECT_EQ(ReadAll(ToolFile()), resource.toByteArray());
    EXPECT_TRUE(QFileInfo(ToolFile()).isExecutable());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDocuments, StartupTest, ::testing::Bool());

TEST_F(AppTest, SecondStartCreatesAndExtractsNothing)
{
    Start();
    FForm.reset();
    // Taken after the first form is gone, so anything it writes while closing is already included.
    const FileStamp tool = Stamp(ToolFile());
    const QByteArray settings = ReadAll(SettingsFile());
    const FileStamp settingsStamp = Stamp(SettingsFile());
    QFile::remove(Home() + "/Documents/Vantelo/.keep");

    TFrmMain& form = Start();
    EXPECT_EQ(Stamp(ToolFile()), tool);
    EXPECT_EQ(Stamp(SettingsFile()), settingsStamp);
    EXPECT_EQ(ReadAll(SettingsFile()), settings);
    EXPECT_EQ(form.paths().outputdir, OutputDir());
}

TEST_F(AppTest, ToolIsExtractedWhenMissingAndKeptWhenReplaced)
{
    Start();
    FForm.reset();
    ASSERT_TRUE(QFile::remove(ToolFile()));
    Start();
    EXPECT_EQ(ReadAll(ToolFile()), resourceData(u"Resource_1").toByteArray());
    FForm.reset();

    // Not the bytes of the embedded tool, so this shows that a start extracts only when the file
    // is missing and does not compare contents.
    const QByteArray mine = "#!/bin/sh\necho my own tool\n";
    ASSERT_TRUE(WriteFile(ToolFile(), mine));
    Start();
    EXPECT_EQ(ReadAll(ToolFile()), mine);
}

TEST_F(AppTest, StoredOutputFolderIsUsedAsStored)
{
    struct Case
    {
        QString stored;
        QString expected;
        bool defaultMade;
    };
    // The slash at the end is deliberate: a path that had been cleaned up would lose it and fail
    // the comparison.
    const QString missing = Home() + "/gone/away/";
    const Case cases[] = {
        {missing, missing, false},      // used unchanged, not created, not normalised
        {QString(), OutputDir(), true}, // empty: the default is stored again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Each case begins without the folders of the one before; otherwise a default folder left
        // over could pass for one made by this start.
        QDir(SupportDir()).removeRecursively();
        QDir(OutputDir()).removeRecursively();
        QDir().mkpath(SettingsDir());
        ASSERT_TRUE(CreatePlist(SettingsFile()));
        WritePlist(SettingsFile(), "OutputDir", c.stored);
        TFrmMain& form = Start();
        EXPECT_EQ(form.paths().outputdir, c.expected);
        EXPECT_EQ(form.Edit7->text(), c.expected);
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_EQ(QFileInfo(OutputDir()).isDir(), c.defaultMade);
        QString stored;
        ReadPlist(form.paths().spath, "OutputDir", stored);
        EXPECT_EQ(stored, c.expected);
        // The form has to be gone before the next round deletes its folders.
        FForm.reset();
    }
}

TEST_F(AppTest, PathsAndPresetAtStartUp)
{
    TFrmMain& form = Start();
    EXPECT_EQ(form.paths().appname, "Vantelo");
    EXPECT_EQ(form.paths().vs, "1.0.0");
    EXPECT_EQ(form.MenuItem15->text(), "About Vantelo");
    // The resources are beside the bundle's program folder (the one this test program names).
    EXPECT_EQ(form.paths().AVlib, QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/Resources/lib/"));
    EXPECT_EQ(form.paths().xmlFile, form.paths().AVlib + "profile.xml");
    EXPECT_TRUE(TFFEncoder::AVLibLoaded());
    EXPECT_EQ(form.conversion().preset().Profilename, "mp3_audio");
    EXPECT_EQ(form.formatbutton->text(), "MP3 Audio (*.mp3)");
    // The shipped catalogue is loaded: the start-up preset's values are in place.
    EXPECT_EQ(form.conversion().preset().sOutputType, "Audio");
    EXPECT_EQ(form.conversion().preset().LFileExt, ".mp3");
    EXPECT_EQ(form.conversion().preset().LAudioCodec, "mp3");
    EXPECT_FALSE(form.MenuAudio->actions().isEmpty());
}

TEST_F(AppTest, EmbeddedToolRuns)
{
    Start();
    const QStringList lines = runOSX(ToolFile(), ToolDir(), {"--version"});
    // first() needs a list that is not empty, so the test stops here if the tool printed nothing.
    ASSERT_FALSE(lines.isEmpty());
    // The pattern is tied to the start of the line only, so a version such as 2024.01.02 may have
    // more text after it.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}\.\d{2}\.\d{2})").match(lines.first()).hasMatch())
        << lines.join("|").toStdString();
}

TEST_F(AppTest, SupportFolderOfAnEarlierVersionIsMovedToTheSystemsFolders)
{
    // What an earlier version left: settings, list and tool in one folder under ~/Library.
    TFrmMain& first = Start();
    // The row is restored directly, so it needs no lookup and no tool run to be in the stored
    // list.
    QueueEntry kept;
    kept.address = "http://127.0.0.1:9/kept";
    kept.title = "Kept row";
    kept.fileName = "Kept row.mp4";
    first.queue().restore(kept);
    WritePlist(first.paths().spath, "OutputDir", Home() + "/Movies");
    // The form must have finished with its files before they are moved away.
    FForm.reset();
    // rename() does not create missing parents, so the folder above the old place is made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(OldSupportDir()).path()));
    ASSERT_TRUE(QDir().rename(SupportDir(), OldSupportDir()));
    // The settings file lies outside the support folder and does not move with it, so it is moved
    // by itself and takes the name used in the old folder.
    ASSERT_TRUE(QFile::rename(SettingsFile(), OldSupportDir() + "/Settings.plist"));
    // Makes sure the list came along; without it the check for the kept row would fail for the
    // wrong reason.
    ASSERT_TRUE(QFile::exists(OldSupportDir() + "/Queue.plist"));

    TFrmMain& form = Start();
    EXPECT_EQ(form.paths().spath, SettingsFile());
    EXPECT_EQ(form.paths().SupportPath, SupportDir());
    EXPECT_EQ(form.paths().appPath, ToolDir());
    EXPECT_EQ(form.paths().outputdir, Home() + "/Movies");
    ASSERT_EQ(Model().Count(), 1);
    EXPECT_EQ(form.queue().at(0).title, "Kept row");
    EXPECT_TRUE(QFileInfo(ToolFile()).isExecutable());
    // The Library folder was made by this test alone, and the move must clear it away too once it
    // is empty.
    EXPECT_FALSE(QFileInfo::exists(Home() + "/Library"));
}
