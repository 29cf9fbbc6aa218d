/*
 * Runs the real main window against a temporary HOME and a script in the tool's place, which
 * leaves a log of its calls for tests to read. SetUp redirects HOME before Start builds the
 * window, and the language and the script have to be in place by then too. Paste and the call
 * counters work on what Start made, and TearDown takes it apart before the old HOME returns.
 */
#include "app_fixture.h"

#include "app/startup.h"
#include "links/linkintake.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QTimer>

#ifndef VANTELO_SOURCE_DIR
#error "VANTELO_SOURCE_DIR must be defined"
#endif

namespace {
// This program is built outside the bundle: every window it starts takes the bundle's folder.
const bool kInBundle = (vantelo::useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/")), true);
} // namespace

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

QMessageBox* AppTest::AskedQuestion(const std::function<void()>& ask, const QString& name, const QString& no,
                                    bool& heldLoop, int timeoutMs)
{
    heldLoop = false;
    // The baseline for spotting a nested loop: WaitFor only processes events and adds no level,
    // while a box's exec() adds one.
    const int level = QThread::currentThread()->loopLevel();
    QMessageBox* shown = nullptr;
    // Looks from the event loop, as any timer of the program would run.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = VisibleBox(name);
        if (!box || shown)
            return;
        if (QThread::currentThread()->loopLevel() > level) {
            heldLoop = true;
            // Answered here because ask() cannot return while the box's own loop runs.
            Answer(box, no);
            return;
        }
        shown = box;
    });
    // Started before ask(), since a modal question would keep any later line from running.
    poll.start();
    ask();
    WaitFor([&] { return shown != nullptr || heldLoop; }, timeoutMs);
    poll.stop();
    // A question answered in its own loop may already be gone, so no pointer to it is handed out.
    return heldLoop ? nullptr : shown;
}

void AppTest::SetUp()
{
    ASSERT_TRUE(FHome.isValid());
    FOldHome = qgetenv("HOME");
    FOldCwd = QDir::currentPath();
    qputenv("HOME", FHome.path().toUtf8());
    // The system's folders follow HOME alone.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qunsetenv(name);
    QDir(FHome.path()).mkdir("Documents");
}

void AppTest::TearDown()
{
    // The window goes first, while its translators and the temporary HOME still exist; events
    // still queued then run before HOME is put back.
    FForm.reset();
    FTranslations.reset();
    QLocale::setDefault(FOldLocale);
    QCoreApplication::processEvents();
    QDir::setCurrent(FOldCwd);
    qputenv("HOME", FOldHome);
}

void AppTest::UseLanguage(const QString& language)
{
    FTranslations = std::make_unique<QObject>();
    // A user of that language has its numbers too (the system's locale is the default one).
    const QLocale locale(language);
    QLocale::setDefault(locale);
    // English is the sources' own language and needs no translation.
    const bool installed = vantelo::installTranslations(locale, FTranslations.get());
    // A missing translation fails here instead of letting the test run on English texts.
    ASSERT_EQ(installed, language != QLatin1String("en")) << language.toStdString();
}

void AppTest::InstallStandIn()
{
    QFile script(QStringLiteral(VANTELO_SOURCE_DIR "/tests/support/stand_in_tool.py"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    ASSERT_TRUE(WriteFile(ToolFile(), script.readAll()));
    // WriteFile creates a plain file, and the tool must be executable to be started as a program.
    QFile::setPermissions(ToolFile(), QFile::permissions(ToolFile()) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

void AppTest::InstallStandInWithThumbnail()
{
    InstallStandIn();
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor("#3070c0"));
    // Saving makes no folder; InstallStandIn has already created this one.
    ASSERT_TRUE(picture.save(ToolDir() + "/thumb.png"));
}

// The reference holds until TearDown or another Start replaces the window.
TFrmMain& AppTest::Start()
{
    FForm = std::make_unique<TFrmMain>();
    FForm->setShowHold(0);
    return *FForm;
}

QList<QJsonObject> AppTest::Calls() const
{
    QList<QJsonObject> calls;
    QFile log(ToolDir() + "/calls.log");
    // No log yet means no calls yet, not an error.
    if (!log.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // The newline ending the last entry leaves an empty piece after the split.
        if (!line.trimmed().isEmpty())
            calls << QJsonDocument::fromJson(line).object();
    }
    return calls;
}

int AppTest::CallsWith(const QString& arg) const
{
    int n = 0;
    for (const QJsonObject& call : Calls()) {
        // Matches a whole argument, not a part of one, and a call that repeats it counts once.
        if (call.value("args").toVariant().toStringList().contains(arg))
            ++n;
    }
    return n;
}

void AppTest::Paste(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    FForm->CornerButton1Click(FForm->CornerButton1);
    // The row joins once the tool has answered; the busy panel stays until then.
    ASSERT_TRUE(WaitFor([this] { return !FForm->intake().isBusy(); }));
}
