#pragma once
// A main window started in a temporary HOME, with helpers to drive it headless.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/frmmain.h"
#include "app/languages.h"
#include "app/widgets.h"
#include "conversion/conversionservice.h"
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "encoder/ffencoder.h"
#include "links/linkintake.h"

using namespace vantelo;

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString Home() const { return FHome.path(); }
    // The data folder (list, pictures, tool) and the settings folder, after the desktop's
    // base-directory convention in the temporary HOME.
    QString SupportDir() const { return Home() + "/.local/share/com.orrindale.vantelo"; }
    QString SettingsDir() const { return Home() + "/.config/com.orrindale.vantelo"; }
    QString SettingsFile() const { return SettingsDir() + "/Settings.plist"; }
    // Where earlier versions kept all of it.
    QString OldSupportDir() const { return Home() + "/Library/Application Support/com.orrindale.vantelo"; }
    QString ToolDir() const { return SupportDir() + "/lib"; }
    QString ToolFile() const { return ToolDir() + "/youtube-dl"; }
    QString OutputDir() const { return Home() + "/Documents/Vantelo"; }

    // Shows the program in a language ("en", "de") as a user of that language sees it: its own
    // translation and Qt's, as start-up installs them for the system's language, and that
    // language's numbers. Call before Start(); undone at the end of the test.
    void UseLanguage(const QString& language);

    // Puts the stand-in tool where start-up would extract the real one, so start-up keeps it.
    void InstallStandIn();
    // The stand-in with a 160 x 90 thumbnail beside it, which it hands out for every paste.
    void InstallStandInWithThumbnail();
    // Starts the window (runs the start-up sequence).
    TFrmMain& Start();
    // The stand-in's calls so far, one JSON object each ({"args": [...], "cwd": ..., "pid": ...}).
    QList<QJsonObject> Calls() const;
    int CallsWith(const QString& arg) const;

    // Puts text on the clipboard and presses "Paste URL".
    void Paste(const QString& text);
    QString Status(int row) const { return Model().Value(row, "texteta.text").toString(); }
    int Bar(int row) const { return Model().Value(row, "p1.value").toInt(); }
    TLinkListModel& Model() const { return *FForm->ListModel; }

    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }
    // Waits until no download or conversion runs.
    bool WaitIdle(int timeoutMs = 60000) const
    {
        return WaitFor([this] { return !FForm->queue().isWorking(); }, timeoutMs);
    }

    // The menu of the window's menu bar that holds the action, else none.
    QMenu* MenuHolding(const QAction* action) const
    {
        for (QMenu* menu :
             {FForm->MenuItem8, FForm->MenuLinks, FForm->MenuDownloads, FForm->MenuDownloader, FForm->MenuItem12})
            if (menu && menu->actions().contains(action))
                return menu;
        return nullptr;
    }
    // The window's message box of that object name while it shows, else none.
    QMessageBox* VisibleBox(const QString& name) const
    {
        for (QMessageBox* box : FForm->findChildren<QMessageBox*>(name))
            if (box->isVisible())
                return box;
        return nullptr;
    }
    // Clicks the box's button with that text (as shown, without "&").
    static bool Answer(QMessageBox* box, const QString& button)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text().remove(u'&') == button) {
                b->click();
                return true;
            }
        return false;
    }
    // Runs `ask`, then waits until the question `name` shows, and gives it. `heldLoop` tells whether
    // the question ran an event loop of its own (a modal exec() under a timer, a signal or `ask`);
    // such a question is answered `no` from within its loop so that the test goes on.
    QMessageBox* AskedQuestion(const std::function<void()>& ask, const QString& name, const QString& no, bool& heldLoop,
                               int timeoutMs = 60000);

    std::unique_ptr<TFrmMain> FForm;

private:
    std::unique_ptr<QObject> FTranslations; // owns the installed translators
    QTemporaryDir FHome;
    QByteArray FOldHome;
    QLocale FOldLocale = QLocale(); // taken before a test changes it
    QString FOldCwd;
};

// Runs a fixture's tests in each language of the window, as a table over the language:
//   class SomeLanguageTest : public InLanguages<SomeTest> {};
//   INSTANTIATE_TEST_SUITE_P(Languages, SomeLanguageTest, ::testing::ValuesIn(kWindowLanguages));
template <typename Fixture>
class InLanguages : public Fixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        this->UseLanguage(QString::fromUtf8(this->GetParam()));
        Fixture::SetUp();
    }
    bool German() const { return QString::fromUtf8(this->GetParam()) == QLatin1String("de"); }
    // The text the window shows: the English source, or the shipped German translation of it.
    QString Text(const char* english, const char* german) const
    {
        return QString::fromUtf8(German() ? german : english);
    }
};

inline const char* const kWindowLanguages[] = {"en", "de"};

// Writes bytes to a file, making its folder first.
bool WriteFile(const QString& path, const QByteArray& bytes);
