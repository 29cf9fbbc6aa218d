// Told when the list is done: a desktop notification on a bus of the test's own, with a
// recording notification service (tests/support/notification_recorder.py under dbus-run-session).
#include <QDBusConnection>
#include <QJsonDocument>
#include <QProcess>
#include <QWidget>

#include <csignal>
#include <unistd.h>

#include "app/notifications.h"
#include "app_fixture.h"
#include "platform/desktopnotifier.h"

namespace {

// A session bus started by dbus-run-session, with the recorder as its one client program.
class TestBus
{
public:
    // Blocks until the bus is usable: the recorder prints the bus address on its first line and
    // "ready" on its second, and only then is the address kept. On a failed start or a timeout it
    // stays empty, which the tests assert on before going further.
    TestBus(const QString& log, bool withService)
    {
        // Runs in the child before the program is started and makes it the leader of a new process
        // group, so that the destructor can signal it together with what it started.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        QStringList args{"--", "/usr/bin/python3",
                         QStringLiteral(VANTELO_SOURCE_DIR "/tests/support/notification_recorder.py"), log};
        if (!withService)
            args << "--no-service";
        m_process.start("dbus-run-session", args);
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray out;
        // Output may come in pieces, so it is gathered until the marker is seen. The wait fails
        // when the process ends or stays silent for 30 seconds, which ends the loop too.
        while (!out.contains("ready\n") && m_process.waitForReadyRead(30000))
            out += m_process.readAllStandardOutput();
        const QList<QByteArray> lines = out.split('\n');
        if (lines.size() >= 2 && lines[1] == "ready")
            m_address = QString::fromUtf8(lines[0]);
        // Qt keeps its connections by name for the whole process, so the counter keeps a later bus
        // from being handed an earlier one's connection.
        m_name = QStringLiteral("vantelo-test-bus-%1").arg(++s_count);
    }
    ~TestBus()
    {
        QDBusConnection::disconnectFromBus(m_name);
        // The negative number addresses the whole process group. The state is checked first
        // because processId() is 0 once the process has ended, and kill(0, ...) would signal the
        // test's own group.
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(m_process.processId()), SIGTERM);
            m_process.waitForFinished(10000);
        }
    }
    QString address() const { return m_address; }
    QDBusConnection connect() const { return QDBusConnection::connectToBus(m_address, m_name); }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_address;
    QString m_name;
    static inline int s_count = 0;
};

// Expects one JSON object per line. A log that can't be opened counts as no calls, so tests can
// poll this before anything is written.
QList<QJsonObject> Recorded(const QString& log)
{
    QFile f(log);
    QList<QJsonObject> calls;
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            calls << QJsonDocument::fromJson(line).object();
    return calls;
}

} // namespace

class NotifyTest : public AppTest
{
protected:
    // One finished and one failed row, downloaded to the end.
    void DownloadTwoRows(TFrmMain& form)
    {
        Paste("stub://ok/Good");
        Paste("stub://fail/Bad");
        ASSERT_EQ(Model().Count(), 2);
        form.CornerButton2Click(nullptr);
        // The failing row is second, so once it shows "Failed" and the queue is idle, the first
        // row has its final status as well.
        ASSERT_TRUE(WaitFor([&] { return Status(1) == "Failed" && !form.queue().isWorking(); }));
        ASSERT_EQ(Status(0), "Done");
    }
    QString Log() const { return Home() + "/notifications.log"; }
};

TEST_F(NotifyTest, IdleQueueIsToldOnlyWhenTheWindowIsNotInFront)
{
    TestBus bus(Log(), true);
    ASSERT_FALSE(bus.address().isEmpty()) << bus.errors().toStdString();
    InstallStandIn();
    TFrmMain& form = Start();
    form.notifications().notifier().setBus(bus.connect());
    QStringList trayMessages;
    form.notifications().setTrayMessage([&](const QString& summary, const QString&) { trayMessages << summary; });

    // In front: the rows say it all.
    form.show();
    QApplication::setActiveWindow(&form);
    // Being in front is what keeps the first run silent, so the downloads must not start before
    // the window is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    DownloadTwoRows(form);

    // Minimised: told, and no dialog comes up nor does the window come back.
    form.showMinimized();
    ASSERT_TRUE(WaitFor([&] { return form.isMinimized(); }, 5000));
    // Only the failed row runs again, and it fails again. The row already done is not counted
    // anew, hence "Finished: 0. Failed: 1." below.
    form.queue().retry(form.queue().at(1).id);
    form.CornerButton2Click(nullptr);
    ASSERT_TRUE(WaitFor([&] { return !Recorded(Log()).isEmpty(); }, 30000));
    const QList<QJsonObject> calls = Recorded(Log());
    ASSERT_EQ(calls.size(), 1); // nothing was sent for the first run
    EXPECT_EQ(calls[0].value("app").toString(), "Vantelo");
    EXPECT_EQ(calls[0].value("summary").toString(), "Downloads done");
    EXPECT_EQ(calls[0].value("body").toString(), "Finished: 0. Failed: 1.");
    EXPECT_TRUE(form.isMinimized());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w != &form && w->isVisible() && w->isWindow() && w->windowType() == Qt::Dialog)
            << w->metaObject()->className();
    // The service answered, so the tray, which is the fallback, must not tell the same thing a
    // second time.
    EXPECT_TRUE(trayMessages.isEmpty());
}

TEST_F(NotifyTest, WithoutANotificationServiceTheTrayTells)
{
    // This bus runs without a notification service, so the message has to reach the tray callback
    // instead.
    TestBus bus(Log(), false);
    ASSERT_FALSE(bus.address().isEmpty()) << bus.errors().toStdString();
    InstallStandIn();
    TFrmMain& form = Start(); // never shown: not in front
    form.notifications().notifier().setBus(bus.connect());
    QStringList trayMessages;
    form.notifications().setTrayMessage(
        [&](const QString& summary, const QString& body) { trayMessages << summary + "|" + body; });
    DownloadTwoRows(form);
    ASSERT_TRUE(WaitFor([&] { return !trayMessages.isEmpty(); }, 30000));
    // Both rows ran in this one round, so each outcome is counted once.
    EXPECT_EQ(trayMessages, QStringList{"Downloads done|Finished: 1. Failed: 1."});
    EXPECT_TRUE(Recorded(Log()).isEmpty());
}
