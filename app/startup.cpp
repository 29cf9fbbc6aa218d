#include "app/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "encoder/ffencoder.h"
#include "platform/plist.h"
#include "platform/plistdocument.h"
#include "platform/process.h"
#include "platform/supportfolders.h"
#include "tool/embedded_tool.h"
#include "tool/lookupworker.h"

Q_LOGGING_CATEGORY(lcStartup, "vantelo.startup")

namespace vantelo {

namespace {

// Creates one folder level when no folder is there; whether it worked is not looked at.
void makeFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkdir(path);
}

QString& namedProgramFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString programFolder()
{
    const QString& named = namedProgramFolder();
    return named.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : named;
}

void useProgramFolder(const QString& folder)
{
    namedProgramFolder() = folder.endsWith(u'/') ? folder : folder + u'/';
}

AppPaths fixPaths(const QString& exeDir, const QString& home)
{
    AppPaths p;
    p.appname = QStringLiteral("Vantelo");
    p.myURL = QStringLiteral("https://www.orrindale.com/vantelo/");
    p.vs = QStringLiteral("1.0.0");
    p.AVlib = exeDir.left(std::max<qsizetype>(0, exeDir.size() - 6)) + "Resources/lib/";
    p.xmlFile = p.AVlib + "profile.xml";
    const SupportFolders folders = systemSupportFolders(home);
    p.SupportPath = folders.data;
    p.appPath = p.SupportPath + "/lib";
    p.spath = folders.settings + "/Settings.plist";
    return p;
}

void loadMediaLibraries(const AppPaths& paths)
{
    if (!TFFEncoder::AVLibLoaded())
        TFFEncoder::LoadAVLib(paths.AVlib);
}

void prepareSupportFolder(AppPaths& paths, const QString& home)
{
    // What an earlier version kept under ~/Library goes to the system's folders; a part that
    // cannot move yet is used where it is for this run.
    const QString old = librarySupportFolder(home);
    const FolderMove moved =
        moveSupportFolder(old, {QFileInfo(paths.spath).path(), paths.SupportPath}, resourceData(u"Resource_1"), home);
    if (!moved.problem.isEmpty())
        qCWarning(lcStartup).noquote() << "Moving the support folder" << old
                                       << "left a part where it is:" << moved.problem;
    if (!moved.settingsMoved)
        paths.spath = old + "/Settings.plist";
    if (!moved.dataMoved) {
        paths.SupportPath = old;
        paths.appPath = old + "/lib";
    }
    if (!QFileInfo(paths.SupportPath).isDir())
        QDir().mkpath(paths.SupportPath);
    const QString settingsFolder = QFileInfo(paths.spath).path();
    if (!QFileInfo(settingsFolder).isDir())
        QDir().mkpath(settingsFolder);
    makeFolder(paths.appPath);
    if (!QFileInfo::exists(paths.spath)) {
        try {
            CreatePlist(paths.spath);
        } catch (const std::exception& e) {
            qCWarning(lcStartup).noquote() << "The settings file could not be created:" << e.what();
        }
    }
    getresource(paths.appPath);
    ReadPlist(paths.spath, "OutputDir", paths.outputdir);
    if (paths.outputdir.isEmpty()) {
        const QString def = defaultOutputFolder();
        makeFolder(def);
        paths.outputdir = def;
        WritePlist(paths.spath, "OutputDir", paths.outputdir);
    }
}

void getresource(const QString& appPath)
{
    // The lookup worker's driver is ours and goes with this program: it is kept as the program
    // carries it, beside whatever tool is there.
    if (const Status driver = installLookupWorkerDriver(appPath, resourceData(u"LookupWorker")); !driver)
        qCWarning(lcStartup).noquote() << "The lookup worker could not be written to" << appPath << driver.error();
    const QString target = appPath + "/youtube-dl";
    if (QFileInfo::exists(target))
        return; // a tool that is there is never replaced: that is how a user updates it
    const QByteArrayView bytes = resourceData(u"Resource_1");
    // Written to a temporary file and renamed, so an interrupted start never leaves half a tool behind
    // (a file that exists is never replaced, so it would stay broken).
    // A full disk or a file-size limit is reported with the system's reason.
    const Status written =
        writeFileAtomically(target, QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!written) {
        qCWarning(lcStartup).noquote() << "The downloader tool could not be written to" << target << written.error();
        return;
    }
    runOSX("chmod", "/bin", {"+x", target});
}

} // namespace vantelo
