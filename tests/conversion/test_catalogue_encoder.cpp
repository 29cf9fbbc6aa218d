// Every preset of the shipped catalogue, chosen in the format menu and converted by a conversion
// job (AddTasks) on the encoder component, as the queue runs it after a download; the job's row
// must end "Done" and the file must probe as the preset says.

#include "shipped_support.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/frmmain.h"
#include "links/linklistmodel.h"

using namespace vantelo;
using namespace vantelo::shipped;

namespace {

class ShippedPresetEncodes : public TShippedFixture
{};

QAction* FindPreset(QMenu* menu, const QString& name)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name && !action->menu())
            return action;
        if (action->menu())
            if (QAction* found = FindPreset(action->menu(), name))
                return found;
    }
    return nullptr;
}

TEST_P(ShippedPresetEncodes, ThroughAConversionJob)
{
    if (ffmpeg.isEmpty() || ffprobe.isEmpty())
        GTEST_SKIP() << "ffmpeg/ffprobe not installed";
    ASSERT_TRUE(Ready()) << "the source clip could not be generated";
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    TFrmMain form;
    qputenv("HOME", oldHome);
    form.outputdir = dir->path();

    QAction* preset = FindPreset(form.PopupMenu1, GetParam().name);
    ASSERT_NE(preset, nullptr) << "the preset is not in the format menu";
    form.MyMenuClick(preset);
    const TPresetFields f = FieldsOf(GetParam().name);
    EXPECT_EQ(form.LAudioCodec, f.LAudioCodec);
    EXPECT_EQ(form.LFileExt, f.LFileExt);

    // The finished download's row, as the queue leaves it.
    form.sURL = "http://127.0.0.1/clip";
    form.FFileName = QFileInfo(clip).fileName();
    form.FfileTitle = "clip";
    form.AddLink();
    ++form.intItems;
    form.ListModel->SetValue(0, "texteta.text", "Converting");
    form.dones = 1;

    const QString output = form.GetOutputOptions(clip).FileName;
    QSignalSpy stepped(&form, &TFrmMain::QueueStepped);
    form.AddTasks(clip, 0);
    ASSERT_TRUE(stepped.count() > 0 || stepped.wait(15 * 60 * 1000)) << "the job never ended";
    EXPECT_EQ(form.ListModel->Value(0, "texteta.text").toString(), "Done") << output.toStdString();
    EXPECT_EQ(form.ListModel->Value(0, "p1.value").toInt(), 100);
    ExpectMatchesPreset(output, f);
    QFile::remove(output);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPresetEncodes, ::testing::ValuesIn(MenuPresets()), ParamName);

} // namespace
