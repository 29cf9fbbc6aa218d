// The window driven from the keyboard alone, and read by a screen reader.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QWindow>

#include "app_fixture.h"
#include "downloads/ui/linklistview.h"

namespace {

// A stand-in opener that logs its one argument per line.
QString InstallOpener(const QString& folder)
{
    // The script appends one line per run to opener.log beside it, so the number of lines read
    // back is the number of times something was opened, and each line is the file, folder or
    // address handed over.
    const QString path = folder + "/fake-open";
    WriteFile(path, "#!/bin/sh\necho \"$1\" >> \"" + folder.toUtf8() + "/opener.log\"\n");
    // setPermissions replaces the whole set of bits, so the present ones are read and kept;
    // without the added execute bit the script could not be started as a program.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    // A log that does not exist yet reads as no lines, which lets the tests poll this function
    // while the opener has not run.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The log ends with a newline, so "a\n" would split into "a" and an empty piece; skipping
    // empty parts makes it one line.
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QueueEntry Entry(const QString& title, EntryState state, const QString& target = {})
{
    QueueEntry e;
    // The address stays on this machine, so fetching the row needs no network. The title goes in
    // unescaped and also forms the file name, so it has to be a plain word.
    e.address = "http://127.0.0.1:9/" + title;
    e.title = title;
    e.fileName = title + ".mp4";
    e.targetPath = target;
    e.state = state;
    return e;
}

} // namespace

// Home is made public here because the check functions of the key table are free functions and
// build the log's path through it.
class KeyboardTest : public AppTest
{
public:
    using AppTest::Home;

protected:
    // The window, shown and active, with a finished row (0) and a waiting row (1).
    TFrmMain& StartShown()
    {
        InstallStandIn();
        TFrmMain& form = Start();
        form.setOpener(InstallOpener(Home()));
        // The order of the two restores fixes the row numbers the tests use: 0 is finished and has
        // a target path, 1 is waiting and has none.
        form.queue().restore(Entry("finished", EntryState::Done, Home() + "/Documents/Vantelo/finished.mp4"));
        form.queue().restore(Entry("waiting", EntryState::Waiting));
        form.show();
        QApplication::setActiveWindow(&form);
        // Controls report hasFocus() only in the active window, so the focus waits in the tests
        // depend on this one. It is an EXPECT because gtest's ASSERT macros return without a value
        // and cannot stand in a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form;
    }
    QString OpenerLog() const { return Home() + "/opener.log"; }
};

struct KeyCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits only.
    const char* name;
    const char* focus; // the object name of the control that has the focus
    int row;           // the list's current row, or -1
    QKeyCombination key;
    // Checks that the key did its command; gets the intake's busy reports so far.
    std::function<void(KeyboardTest&, TFrmMain&, QSignalSpy& pasted)> check;
};

class KeyTable : public KeyboardTest, public ::testing::WithParamInterface<KeyCase>
{};

TEST_P(KeyTable, KeyRunsItsCommand)
{
    const KeyCase& c = GetParam();
    TFrmMain& form = StartShown();
    QGuiApplication::clipboard()->setText("http://127.0.0.1:9/page");
    // The spy is connected before the key is sent, so a report made during the key press is not
    // lost; the text field's paste case needs it too, to show that no report came.
    QSignalSpy pasted(&form.intake(), &LinkIntake::busyChanged);
    if (c.row >= 0)
        form.ListBox1->setCurrentIndex(form.ListModel->index(c.row, 0));
    // The control is looked up by object name at run time, so a renamed control ends the case here
    // with its name instead of crashing at setFocus.
    QWidget* focus = form.findChild<QWidget*>(c.focus);
    ASSERT_NE(focus, nullptr) << c.focus;
    focus->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, 5000));
    QTest::keyClick(focus, c.key.key(), c.key.keyboardModifiers());
    c.check(*this, form, pasted);
    // Ends what the key may have started, such as a download, before the window goes. A failed
    // ASSERT inside the check leaves only the check, so this line is still reached.
    form.queue().stopAll();
}

namespace {

void Pastes(KeyboardTest&, TFrmMain&, QSignalSpy& pasted)
{
    // Stops before first() is called on an empty list. The first argument of the first report must
    // be true: the intake became busy. There is no wait, so the report has to come during the key
    // press itself.
    ASSERT_FALSE(pasted.isEmpty());
    EXPECT_TRUE(pasted.first().first().toBool());
}

void Downloads(KeyboardTest&, TFrmMain& form, QSignalSpy&)
{
    // Row 1 is looked at because row 0 is already finished. Its state is read without waiting, so
    // the command must mark the row before the key press returns.
    EXPECT_EQ(form.ListModel->Value(1, "texteta.text").toString(), "Downloading");
}

// Line picks what the opener should have been given: 0 the finished row's file, 1 the output
// folder, any other value the help address. Each instance is a plain function that fits
// KeyCase::check.
template <int Line>
void Opens(KeyboardTest& t, TFrmMain& form, QSignalSpy&)
{
    const QString log = t.Home() + "/opener.log";
    // The opener is a process of its own, so its line can arrive after the key press has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadLines(log).isEmpty(); }, 30000));
    const QString expected = Line == 0   ? form.queue().at(0).targetPath
                             : Line == 1 ? form.paths().outputdir
                                         : form.paths().myURL;
    // The whole log is compared, so a second open fails the case as a wrong argument does.
    EXPECT_EQ(ReadLines(log), QStringList{expected});
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Window, KeyTable,
    ::testing::Values(KeyCase{"CtrlVPastes", "ListBox1", 0, Qt::CTRL | Qt::Key_V, Pastes},
                      KeyCase{"CtrlVInTheTextFieldPastesThere", "Edit7", -1, Qt::CTRL | Qt::Key_V,
                              [](KeyboardTest&, TFrmMain& form, QSignalSpy& pasted) {
                                  // The field takes the key for itself: the text lands in it and
                                  // the window's paste command must not run as well.
                                  EXPECT_TRUE(pasted.isEmpty());
                                  EXPECT_TRUE(form.Edit7->text().contains("http://127.0.0.1:9/page"));
                              }},
                      KeyCase{"SpaceOnPasteURL", "CornerButton1", -1, QKeyCombination(Qt::Key_Space), Pastes},
                      KeyCase{"EnterOnPasteURL", "CornerButton1", -1, QKeyCombination(Qt::Key_Return), Pastes},
                      KeyCase{"CtrlDDownloads", "ListBox1", 0, Qt::CTRL | Qt::Key_D, Downloads},
                      KeyCase{"SpaceOnDownload", "CornerButton2", -1, QKeyCombination(Qt::Key_Space), Downloads},
                      KeyCase{"EnterOnDownload", "CornerButton2", -1, QKeyCombination(Qt::Key_Return), Downloads},
                      KeyCase{"DeleteRemovesTheSelectedRow", "ListBox1", 1, QKeyCombination(Qt::Key_Delete),
                              [](KeyboardTest&, TFrmMain& form, QSignalSpy&) {
                                  ASSERT_EQ(form.ListModel->Count(), 1);
                                  EXPECT_EQ(form.queue().at(0).title, "finished");
                              }},
                      KeyCase{
                          "DeleteInTheTextFieldStaysThere", "Edit7", 1, QKeyCombination(Qt::Key_Delete),
                          [](KeyboardTest&, TFrmMain& form, QSignalSpy&) { EXPECT_EQ(form.ListModel->Count(), 2); }},
                      KeyCase{"EnterOpensAFinishedRowsFile", "ListBox1", 0, QKeyCombination(Qt::Key_Return), Opens<0>},
                      KeyCase{"CtrlOOpensTheOutputFolder", "ListBox1", 0, Qt::CTRL | Qt::Key_O, Opens<1>},
                      KeyCase{"F1OpensHelp", "CheckBox1", -1, QKeyCombination(Qt::Key_F1), Opens<2>},
                      KeyCase{"DownMovesToTheNextRow", "ListBox1", 0, QKeyCombination(Qt::Key_Down),
                              [](KeyboardTest&, TFrmMain& form, QSignalSpy&) {
                                  EXPECT_EQ(form.ListBox1->currentIndex().row(), 1);
                                  // value(0) gives an invalid index with row -1 when nothing is
                                  // selected, so that case fails the comparison instead of reading
                                  // past the end.
                                  EXPECT_EQ(form.ListBox1->selectionModel()->selectedRows().value(0).row(), 1);
                              }},
                      KeyCase{"SpaceOnTheFormatButtonOpensItsMenu", "formatbutton", -1, QKeyCombination(Qt::Key_Space),
                              [](KeyboardTest&, TFrmMain& form, QSignalSpy&) {
                                  EXPECT_TRUE(QTest::qWaitFor([&] { return form.PopupMenu1->isVisible(); }, 5000));
                                  form.PopupMenu1->close();
                              }},
                      KeyCase{"CtrlQCloses", "Button10", -1, Qt::CTRL | Qt::Key_Q,
                              [](KeyboardTest&, TFrmMain& form, QSignalSpy&) { EXPECT_FALSE(form.isVisible()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// That nothing was opened cannot be waited for, so the test triggers an open that must happen and
// then checks that the log holds nothing besides.
TEST_F(KeyboardTest, EnterOnARowNotFinishedOpensNothing)
{
    TFrmMain& form = StartShown();
    form.ListBox1->setCurrentIndex(form.ListModel->index(1, 0));
    form.ListBox1->setFocus();
    QTest::keyClick(form.ListBox1, Qt::Key_Return);
    // Help is opened behind it: its line is the only one.
    form.MenuItem13->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadLines(OpenerLog()).isEmpty(); }, 30000));
    EXPECT_EQ(ReadLines(OpenerLog()), QStringList{form.paths().myURL});
}

TEST_F(KeyboardTest, MenusShowTheShortcuts)
{
    TFrmMain& form = StartShown();
    const std::pair<QAction*, QKeySequence> shown[] = {
        {form.MenuPaste, QKeySequence(Qt::CTRL | Qt::Key_V)},
        {form.MenuDownload, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {form.MenuRemove, QKeySequence(Qt::Key_Delete)},
        {form.MenuOpenFile, QKeySequence(Qt::Key_Return)},
        {form.MenuOpenFolder, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {form.MenuItem13, QKeySequence(Qt::Key_F1)},
        {form.MenuItem11, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& [action, key] : shown) {
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), key) << action->text().toStdString();
        EXPECT_NE(MenuHolding(action), nullptr) << action->text().toStdString();
    }
}

TEST_F(KeyboardTest, TabVisitsEveryControlInReadingOrder)
{
    TFrmMain& form = StartShown();
    form.CornerButton1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.CornerButton1->hasFocus(); }, 5000));
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Eight controls are in the chain, so eight Tabs give nine names and the last equals the
    // first: the chain closes without skipping a control or getting stuck.
    for (int i = 0; i < 8; ++i) {
        // Each Tab goes to whichever control has the focus now, so a control that kept Tab for
        // itself, such as the list, would show up twice in a row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList{"CornerButton1", "CornerButton2", "ListBox1", "CheckBox1", "formatbutton", "Edit7",
                                    "Button8", "Button10", "CornerButton1"}));
}

TEST_F(KeyboardTest, MenuKeyOpensTheCurrentRowsMenu)
{
    TFrmMain& form = StartShown();
    form.ListBox1->setCurrentIndex(form.ListModel->index(0, 0));
    form.ListBox1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ListBox1->hasFocus(); }, 5000));
    // The platform turns the menu key into a keyboard context-menu request to the window,
    // wherever the mouse is; the window hands it to the control that has the focus.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), form.mapToGlobal(QPoint(1, 1)));
    // Sent to the native window, not to the list, so that the handing over is tested too. The
    // point (1, 1) lies in the window's corner, away from the list, so choosing the control by
    // position would not open the row's menu.
    QCoreApplication::sendEvent(form.windowHandle(), &request);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up afresh on each poll, since the menu may not exist until the request has
            // been handled.
            menu = form.ListBox1->findChild<QMenu*>("RowMenu");
            return menu && menu->isVisible();
        },
        5000));
    // The finished row's menu: "Show in Folder" is enabled there, "Retry" is not.
    auto item = [&](const char* text) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    ASSERT_NE(item("Show in Folder"), nullptr);
    ASSERT_NE(item("Retry"), nullptr);
    EXPECT_TRUE(item("Show in Folder")->isEnabled());
    EXPECT_FALSE(item("Retry")->isEnabled());
    menu->close();
}

// Every control a person can reach is named and has a role, as a screen reader finds it.
TEST_F(KeyboardTest, EveryInteractiveControlHasANameAndARole)
{
    TFrmMain& form = StartShown();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&form);
    ASSERT_NE(root, nullptr);
    // Controls with these roles need a name even when they do not report themselves as focusable.
    const QList<QAccessible::Role> interactive = {
        QAccessible::PushButton, QAccessible::CheckBox, QAccessible::EditableText, QAccessible::List,
        QAccessible::ListItem,   QAccessible::ComboBox, QAccessible::MenuItem,     QAccessible::ButtonMenu};
    QStringList found;
    // A std::function, because the lambda calls itself and needs a name to do so.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        // Bounds the recursion should the tree lead back into itself; a failure ends only this
        // branch of the walk.
        ASSERT_LT(depth, 20);
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            // An invisible node is skipped with everything below it, as a reader would not reach
            // it.
            if (!child || child->state().invisible)
                continue;
            const QString name = child->text(QAccessible::Name);
            const bool reachable = child->state().focusable || interactive.contains(child->role());
            if (reachable) {
                EXPECT_FALSE(name.trimmed().isEmpty())
                    << "role " << child->role() << " of "
                    << (child->object() ? child->object()->objectName().toStdString() : "");
                EXPECT_NE(child->role(), QAccessible::NoRole) << name.toStdString();
                EXPECT_NE(child->role(), QAccessible::Client) << name.toStdString();
                found << name;
            }
            // Runs for unreachable nodes as well, because plain containers hold the controls.
            walk(child, depth + 1);
        }
    };
    walk(root, 0);
    // Guards against a walk that met too little: with nothing found, the checks inside it would
    // all pass. A row without amount or speed reads as two parts only, as in "waiting, Waiting".
    for (const char* expected : {"Paste URL", "Download", "Convert to:", "MP3 Audio (*.mp3)", "Save to:", "Open",
                                 "Choose Output Folder", "finished, Done", "waiting, Waiting"})
        EXPECT_TRUE(found.contains(expected)) << expected << " in " << found.join(" | ").toStdString();
    // The tool-bar buttons tell what they do.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(form.CornerButton1)->text(QAccessible::Description).isEmpty());
}

TEST_F(KeyboardTest, ARowReadsTitleStateAmountSpeedAndTimeLeft)
{
    TFrmMain& form = StartShown();
    // Restored as already downloading, so the amount and speed are the fixed texts set here and
    // not a tool's output. It follows the two rows of StartShown and is therefore row 2.
    QueueEntry running = Entry("clip", EntryState::Downloading);
    running.progressText = "5.55 MB of 12.34 MB";
    running.speedText = "Speed: 512.00 KB/s ETA: 00:13";
    form.queue().restore(running);
    EXPECT_EQ(form.ListModel->index(2, 0).data(Qt::AccessibleTextRole).toString(),
              "clip, Downloading, 5.55 MB of 12.34 MB, Speed: 512.00 KB/s ETA: 00:13");
}
