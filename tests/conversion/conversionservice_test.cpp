// Every preset of the shipped catalogue, chosen in the format menu and converted by a conversion
// job (AddTasks) on the encoder component, as the queue runs it after a download; the job's row
// must end "Done" and the file must probe as the preset says.

#include "shipped_support.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/frmmain.h"
#include "app/startup.h"
#include <QMenu>

#include "conversion/conversionservice.h"
#include "downloads/downloadqueue.h"
#include "downloads/ui/linklistmodel.h"
#include "encoder/ffencoder.h"

using namespace vantelo;
using namespace vantelo::shipped;

namespace {

// This program is built outside the bundle: its windows take the bundle's folder.
const bool kInBundle = (useProgramFolder(QStringLiteral(VANTELO_BUNDLE_DIR "/Contents/MacOS/")), true);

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

    QAction* preset = FindPreset(form.PopupMenu1, GetParam().name);
    ASSERT_NE(preset, nullptr) << "the preset is not in the format menu";
    form.MyMenuClick(preset);
    const TPresetFields f = FieldsOf(GetParam().name);
    EXPECT_EQ(form.conversion().preset().LAudioCodec, f.LAudioCodec);
    EXPECT_EQ(form.conversion().preset().LFileExt, f.LFileExt);

    // The finished download's row, as the queue leaves it, handed to the conversion service
    // the way the window hands it on.
    QueueEntry converting;
    converting.address = "http://127.0.0.1/clip";
    converting.fileName = QFileInfo(clip).fileName();
    converting.title = "clip";
    converting.targetPath = clip;
    converting.state = EntryState::Converting;
    const quint64 id = form.queue().restore(converting);

    const QString output = form.conversion().GetOutputOptions(dir->path(), clip).FileName;
    QSignalSpy ended(&form.conversion(), &ConversionService::ended);
    form.conversion().start(id, clip, dir->path());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(15 * 60 * 1000)) << "the job never ended";
    EXPECT_EQ(form.ListModel->Value(0, "texteta.text").toString(), "Done") << output.toStdString();
    EXPECT_EQ(form.ListModel->Value(0, "p1.value").toInt(), 100);
    ExpectMatchesPreset(output, f);
    QFile::remove(output);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPresetEncodes, ::testing::ValuesIn(MenuPresets()), ParamName);

} // namespace
