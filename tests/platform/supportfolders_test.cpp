// Moving the support folder of earlier versions to the system's folders, in a temporary HOME.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h> // makedev
#endif
#include <sys/un.h>
#include <unistd.h>

#include "platform/supportfolders.h"
#include "test_support.h"

using namespace vantelo;
using testsupport::readAll;

namespace {

const QByteArray kEmbedded = "#!/usr/bin/env python3\nembedded tool\n";

struct OldFile
{
    const char* path; // relative to the old support folder
    QByteArray bytes;
};

const OldFile kOldFiles[] = {
    {"Settings.plist", "<plist>settings</plist>"},
    {"Queue.plist", "<plist>list</plist>"},
    {"Queue.plist.bad", "<plist>set aside</plist>"},
    {"Pictures/a.png", "picture a"},
    {"Pictures/b.png", "picture b"},
};

class FolderMoveTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        for (const OldFile& f : kOldFiles)
            write(oldDir() + "/" + f.path, f.bytes);
    }
    QString home() const { return m_home.path(); }
    QString oldDir() const { return librarySupportFolder(home()); }
    SupportFolders to() const { return {home() + "/.config/id", home() + "/.local/share/id"}; }
    // Where a file of the old folder belongs.
    QString target(const QString& rel) const
    {
        return (rel == "Settings.plist" ? to().settings : to().data) + "/" + rel;
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        testsupport::writeAll(path, bytes);
    }
    FolderMove move() const { return moveSupportFolder(oldDir(), to(), kEmbedded, home()); }
    // Every file of the old folder is at its new place with its content, and the old folders are gone.
    void expectMovedWhole() const
    {
        for (const OldFile& f : kOldFiles)
            EXPECT_EQ(readAll(target(f.path)), f.bytes) << f.path;
        EXPECT_FALSE(QFileInfo::exists(home() + "/Library"));
    }
    // Every file is still in the old folder with its content.
    void expectAllOld(const QString& part) const
    {
        for (const OldFile& f : kOldFiles)
            if ((QString(f.path) == "Settings.plist") == (part == "settings"))
                EXPECT_EQ(readAll(oldDir() + "/" + f.path), f.bytes) << f.path;
    }

    QTemporaryDir m_home;
};

} // namespace

struct MoveCase
{
    const char* name;
    std::function<void(FolderMoveTest&)> before; // what is there already besides the old folder
    QByteArray tool;                             // the old folder's lib/youtube-dl, if any
    QByteArray toolAfter;                        // what the data folder's lib/youtube-dl holds after
};

class FolderMoveCases : public FolderMoveTest, public ::testing::WithParamInterface<MoveCase>
{};

TEST_P(FolderMoveCases, MovesWholeOnce)
{
    const MoveCase& c = GetParam();
    if (!c.tool.isEmpty()) {
        write(oldDir() + "/lib/youtube-dl", c.tool);
        QFile::setPermissions(oldDir() + "/lib/youtube-dl", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (c.before)
        c.before(*this);
    const FolderMove moved = move();
    EXPECT_TRUE(moved.settingsMoved);
    EXPECT_TRUE(moved.dataMoved);
    EXPECT_TRUE(moved.problem.isEmpty()) << moved.problem.toStdString();
    expectMovedWhole();
    const QString tool = to().data + "/lib/youtube-dl";
    EXPECT_EQ(readAll(tool), c.toolAfter);
    if (!c.toolAfter.isEmpty())
        EXPECT_TRUE(QFileInfo(tool).isExecutable());
    // A second start finds nothing to move and changes nothing.
    const FolderMove again = move();
    EXPECT_TRUE(again.settingsMoved && again.dataMoved);
    expectMovedWhole();
}

INSTANTIATE_TEST_SUITE_P(
    OldSupportFolder, FolderMoveCases,
    ::testing::Values(MoveCase{"Fresh", nullptr, {}, {}},
                      // the tool start-up writes anyway is dropped; one an update put there is kept
                      MoveCase{"EmbeddedToolDropped", nullptr, kEmbedded, {}},
                      MoveCase{"UpdatedToolKept", nullptr, "#!/bin/sh\nnewer tool\n", "#!/bin/sh\nnewer tool\n"},
                      // an earlier start copied some files, or moved them, and was stopped
                      MoveCase{"PartlyMovedFinished",
                               [](FolderMoveTest& t) {
                                   for (const char* rel : {"Settings.plist", "Pictures/a.png"}) {
                                       FolderMoveTest::write(t.target(rel), readAll(t.oldDir() + "/" + rel));
                                   }
                                   QFile::remove(t.oldDir() + "/Pictures/a.png");
                                   FolderMoveTest::write(t.target("Queue.plist"), readAll(t.oldDir() + "/Queue.plist"));
                               },
                               kEmbedded,
                               {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderMoveTest, FileChangedAtItsNewPlaceStaysAndTheOldOneIsNotLost)
{
    write(target("Queue.plist"), "<plist>newer list</plist>");
    const FolderMove moved = move();
    EXPECT_TRUE(moved.dataMoved);
    EXPECT_EQ(readAll(target("Queue.plist")), "<plist>newer list</plist>");
    EXPECT_EQ(readAll(oldDir() + "/Queue.plist"), "<plist>list</plist>");
    EXPECT_EQ(readAll(target("Pictures/b.png")), "picture b");
}

// A place that cannot be written (a folder stands where a file must go): the part stays
// whole in the old folder, no half copy is left to be taken for newer, and the next start, once
// the place is free, finishes the move.
struct BlockedCase
{
    const char* name;
    const char* blocked; // a folder in the way, relative to HOME
    bool settingsMoved;
    bool dataMoved;
};

class BlockedMove : public FolderMoveTest, public ::testing::WithParamInterface<BlockedCase>
{};

TEST_P(BlockedMove, LosesNothingAndIsFinishedLater)
{
    const BlockedCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(home() + "/" + c.blocked));
    const FolderMove moved = move();
    EXPECT_EQ(moved.settingsMoved, c.settingsMoved);
    EXPECT_EQ(moved.dataMoved, c.dataMoved);
    EXPECT_FALSE(moved.problem.isEmpty());
    if (!c.dataMoved) {
        expectAllOld("data");
        // copied before the blocked file, and taken back
        EXPECT_FALSE(QFileInfo::exists(target("Pictures/a.png")));
        EXPECT_FALSE(QFileInfo::exists(target("Queue.plist")));
    }
    if (!c.settingsMoved)
        expectAllOld("settings");
    ASSERT_TRUE(QDir().rmdir(home() + "/" + c.blocked));
    const FolderMove again = move();
    EXPECT_TRUE(again.settingsMoved && again.dataMoved) << again.problem.toStdString();
    expectMovedWhole();
}

INSTANTIATE_TEST_SUITE_P(OldSupportFolder, BlockedMove,
                         ::testing::Values(BlockedCase{"List", ".local/share/id/Queue.plist.bad", true, false},
                                           BlockedCase{"Settings", ".config/id/Settings.plist", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What is not a regular file or folder of the user's stays where it is, whatever it is, and the
// rest moves. Each move runs under a deadline: opening a named pipe used to wait for a writer.
struct LeftCase
{
    const char* name;
    const char* rel; // what is made in the old folder
    // Makes it; false when this system does not let the test make one.
    std::function<bool(FolderMoveTest&, const QString& path)> make;
};

void PrintTo(const LeftCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeftInPlace : public FolderMoveTest, public ::testing::WithParamInterface<LeftCase>
{
public:
    // Moves under a deadline; a move that waits on a pipe is freed by opening its other end.
    FolderMove moveWithin(const QString& pipe)
    {
        auto moving = std::async(std::launch::async, [this] { return move(); });
        const bool finished = moving.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!finished) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_TRUE(finished) << "the move waited on " << pipe.toStdString();
        return moving.get();
    }
    static int fileType(const QString& path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & S_IFMT) : -1;
    }
};

TEST_P(LeftInPlace, StaysAndTheRestMoves)
{
    const LeftCase& c = GetParam();
    const QString thing = oldDir() + "/" + c.rel;
    if (!c.make(*this, thing))
        GTEST_SKIP() << "this system does not let the test make one";
    const int type = fileType(thing);
    ASSERT_NE(type, -1);
    const FolderMove moved = moveWithin(thing);
    EXPECT_TRUE(moved.settingsMoved);
    EXPECT_TRUE(moved.dataMoved);
    EXPECT_TRUE(moved.problem.contains(c.rel)) << moved.problem.toStdString();
    EXPECT_TRUE(moved.leftInPlace.contains(thing)) << moved.leftInPlace.join(", ").toStdString();
    EXPECT_EQ(fileType(thing), type) << "it is still there, as it was";
    EXPECT_FALSE(QFileInfo::exists(to().data + "/" + c.rel));
    for (const OldFile& f : kOldFiles) {
        EXPECT_EQ(readAll(target(f.path)), f.bytes) << f.path;
        EXPECT_FALSE(QFileInfo::exists(oldDir() + "/" + f.path)) << f.path;
    }
    EXPECT_EQ(readAll(home() + "/elsewhere/secret.txt"), "secret");
    // The next start leaves it again, and moves nothing twice.
    const FolderMove again = moveWithin(thing);
    EXPECT_TRUE(again.settingsMoved && again.dataMoved);
    EXPECT_EQ(fileType(thing), type);
}

bool makeElsewhere(FolderMoveTest& t)
{
    if (!QDir().mkpath(t.home() + "/elsewhere"))
        return false;
    FolderMoveTest::write(t.home() + "/elsewhere/secret.txt", "secret");
    return true;
}

INSTANTIATE_TEST_SUITE_P(
    OldSupportFolder, LeftInPlace,
    ::testing::Values(LeftCase{"LinkToAFile", "Notes.txt",
                               [](FolderMoveTest& t, const QString& path) {
                                   return makeElsewhere(t) && QFile::link(t.home() + "/elsewhere/secret.txt", path);
                               }},
                      LeftCase{"LinkToAFolder", "Pictures/More",
                               [](FolderMoveTest& t, const QString& path) {
                                   return makeElsewhere(t) && QFile::link(t.home() + "/elsewhere", path);
                               }},
                      LeftCase{"NamedPipe", "pipe",
                               [](FolderMoveTest& t, const QString& path) {
                                   return makeElsewhere(t) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
                               }},
                      LeftCase{"Socket", "socket",
                               [](FolderMoveTest& t, const QString& path) {
                                   sockaddr_un address{};
                                   address.sun_family = AF_UNIX;
                                   const QByteArray name = QFile::encodeName(path);
                                   if (!makeElsewhere(t) || name.size() >= qsizetype(sizeof(address.sun_path)))
                                       return false;
                                   std::memcpy(address.sun_path, name.constData(), name.size());
                                   const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                   const bool bound =
                                       ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
                                   ::close(fd);
                                   return bound;
                               }},
                      // Only an administrator can make these two.
                      LeftCase{"Device", "Pictures/null",
                               [](FolderMoveTest& t, const QString& path) {
                                   return makeElsewhere(t) && ::mknod(QFile::encodeName(path).constData(),
                                                                      S_IFCHR | 0600, makedev(1, 3)) == 0;
                               }},
                      LeftCase{"AnotherUsersFile", "Pictures/theirs.png",
                               [](FolderMoveTest& t, const QString& path) {
                                   FolderMoveTest::write(path, "their picture");
                                   return makeElsewhere(t) &&
                                          ::chown(QFile::encodeName(path).constData(), 4242, 4242) == 0;
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// The old folder, or a folder on the way to it, is a link to another folder: nothing of what it
// leads to is moved or removed, and the program uses its own folders.
struct LinkedCase
{
    const char* name;
    const char* linked; // the folder that is a link, relative to HOME
};

void PrintTo(const LinkedCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkedOldFolder : public FolderMoveTest, public ::testing::WithParamInterface<LinkedCase>
{};

TEST_P(LinkedOldFolder, IsNeitherMovedNorUsed)
{
    const QString linked = home() + "/" + GetParam().linked;
    const QString real = home() + "/elsewhere";
    ASSERT_TRUE(QDir().rename(linked, real));
    ASSERT_TRUE(QFile::link(real, linked));
    const FolderMove moved = move();
    EXPECT_TRUE(moved.settingsMoved);
    EXPECT_TRUE(moved.dataMoved);
    EXPECT_FALSE(moved.problem.isEmpty());
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    for (const OldFile& f : kOldFiles) {
        EXPECT_EQ(readAll(oldDir() + "/" + f.path), f.bytes) << f.path;
        EXPECT_FALSE(QFileInfo::exists(target(f.path))) << f.path;
    }
}

INSTANTIATE_TEST_SUITE_P(OldSupportFolder, LinkedOldFolder,
                         ::testing::Values(LinkedCase{"OldFolder", "Library/Application Support/com.orrindale.vantelo"},
                                           LinkedCase{"Library", "Library"}),
                         [](const auto& info) { return std::string(info.param.name); });
