// The "Download Part" dialog: the times it takes, what it refuses and why, and its keyboard and
// screen-reader names.
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/frmpart.h"

using namespace vantelo;

namespace {

struct PartCase
{
    const char* name;
    const char* start;
    const char* end;
    int length;          // the video's length in seconds, -1 when not known
    // Also decides which half of the test runs: an empty text expects the part to be taken, any
    // other expects a refusal whose message contains it.
    const char* problem; // a word of the reason; empty when taken
    VideoPart part;      // what is taken
};

// GoogleTest uses this to print the parameter in its messages; without it a failing case would
// show up as raw bytes.
std::ostream& operator<<(std::ostream& os, const PartCase& c)
{
    return os << c.name;
}

class PartDialog : public ::testing::TestWithParam<PartCase>
{};

TEST_P(PartDialog, TakesGoodTimesAndRefusesBadOnesWithTheReason)
{
    const PartCase& c = GetParam();
    TfrmPart dialog;
    // The row has no part yet, so both fields start empty and hold just what is typed. The length
    // is set first because the end is checked against it.
    dialog.setRow("Clip", {}, c.length);
    QTest::keyClicks(dialog.EditStart, c.start);
    QTest::keyClicks(dialog.EditEnd, c.end);
    QPushButton* ok = dialog.Buttons->button(QDialogButtonBox::Ok);
    const QString problem = QString::fromUtf8(c.problem);
    if (problem.isEmpty()) {
        EXPECT_TRUE(dialog.LabelProblem->text().isEmpty()) << dialog.LabelProblem->text().toStdString();
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(dialog.part(), c.part);
        // Called directly, so that the dialog's own check is tested and not just the disabled
        // button.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    } else {
        EXPECT_TRUE(dialog.LabelProblem->text().contains(problem)) << dialog.LabelProblem->text().toStdString();
        EXPECT_FALSE(ok->isEnabled());
        // Nor does Return take it.
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

// Times become whole seconds: "1:02:03" is 3600 + 120 + 3 = 3723. With a length of 60, an end of
// "1:00" is taken and "1:01" (61) is refused. After a colon, seconds need two digits below 60, so
// "0:5" and "0:60" are no times, while a bare "10" is ten seconds. Start and end are compared by
// value: "10" and "0:10" are equal and so refused. The case names become test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Times, PartDialog,
    ::testing::Values(PartCase{"HoursMinutesSeconds", "0:00:10", "1:02:03", -1, "", {10, 3723}},
                      PartCase{"MinutesSeconds", "0:10", "0:25", 60, "", {10, 25}},
                      PartCase{"Seconds", "10", "25", 60, "", {10, 25}},
                      PartCase{"EndAtTheLength", "0", "1:00", 60, "", {0, 60}},
                      PartCase{"AnyEndWhenTheLengthIsUnknown", "0", "9:59:59", -1, "", {0, 35999}},
                      PartCase{"BothEmptyIsTheWholeVideo", "", "", 60, "", {}},
                      PartCase{"EndBeyondTheLength", "0:10", "1:01", 60, "beyond", {}},
                      PartCase{"StartAfterEnd", "0:30", "0:10", -1, "before the end", {}},
                      PartCase{"StartAtEnd", "10", "0:10", -1, "before the end", {}},
                      PartCase{"NotATime", "ten", "0:20", -1, "start is not a time", {}},
                      PartCase{"SixtySeconds", "0:00", "0:60", -1, "end is not a time", {}},
                      PartCase{"OneDigitSeconds", "0:5", "0:20", -1, "start is not a time", {}},
                      PartCase{"TooManyFields", "1:00:00:00", "2:00:00:00", -1, "start is not a time", {}},
                      PartCase{"NoEnd", "0:10", "", -1, "Enter the end", {}}),
    [](const ::testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

// The reverse of typing: a part already set on the row is written back as text, without a leading
// zero or an empty hour field, so 70 shows as "1:10" and 3723 as "1:02:03".
TEST(PartDialogNames, KeysAndScreenReaderNamesAndTheRowsPart)
{
    TfrmPart dialog;
    dialog.setRow("Clip", {70, 3723}, 7200);
    EXPECT_EQ(dialog.EditStart->text(), "1:10");
    EXPECT_EQ(dialog.EditEnd->text(), "1:02:03");
    EXPECT_TRUE(dialog.LabelLength->text().contains("2:00:00"));
    for (QLineEdit* edit : {dialog.EditStart, dialog.EditEnd}) {
        EXPECT_FALSE(edit->accessibleName().isEmpty());
        bool labelled = false;
        // Both conditions must hold for the same label: the "&" gives it a shortcut key, and the
        // buddy is the field that the key moves the focus to.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            labelled |= label->buddy() == edit && label->text().contains('&');
        EXPECT_TRUE(labelled) << edit->objectName().toStdString();
    }
}

} // namespace
