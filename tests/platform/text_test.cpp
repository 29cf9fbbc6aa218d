/*
 * Checks that boundedText shortens text to a limit without splitting a surrogate pair, and that a
 * marker appears just where something was cut. The table below feeds one parameterized test, which
 * compares the exact result and then checks its size against the limit.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <QString>

using vantelo::boundedText;

namespace {

struct BoundCase
{
    const char* name;
    QString text;
    // Counted in UTF-16 code units, so an emoji takes two.
    qsizetype maxLength;
    QString marker;
    QString bounded;
};

class BoundedText : public ::testing::TestWithParam<BoundCase>
{};

// A pair of code units (an emoji) is one character.
const QString kPair = QString::fromUtf8("🎬");

TEST_P(BoundedText, CutsBetweenWholeCharactersWithinTheBound)
{
    const BoundCase& c = GetParam();
    const QString bounded = boundedText(c.text, c.maxLength, c.marker);
    EXPECT_EQ(bounded, c.bounded);
    EXPECT_LE(bounded.size(), c.maxLength);
}

// The marker counts towards the limit: 5 with "…" leaves 4 units, giving "abcd…". After "abc"
// those 4 would end inside the pair, so the pair goes too and "abc…" is shorter than allowed.
INSTANTIATE_TEST_SUITE_P(
    Texts, BoundedText,
    ::testing::Values(BoundCase{"Shorter", "abc", 5, {}, "abc"}, BoundCase{"Exact", "abcde", 5, {}, "abcde"},
                      BoundCase{"Longer", "abcdefg", 5, {}, "abcde"},
                      BoundCase{"PairAcrossTheBound", "abcd" + kPair, 5, {}, "abcd"},
                      BoundCase{"PairWithinTheBound", "abc" + kPair + "x", 5, {}, "abc" + kPair},
                      BoundCase{"Empty", "", 0, {}, ""},
                      BoundCase{"MarkerWhereCut", "abcdefg", 5, QString::fromUtf8("…"), QString::fromUtf8("abcd…")},
                      BoundCase{"NoMarkerWhenNotCut", "abcde", 5, QString::fromUtf8("…"), "abcde"},
                      BoundCase{"MarkerAfterAWholePair", "abc" + kPair + "xyz", 6, QString::fromUtf8("…"),
                                "abc" + kPair + QString::fromUtf8("…")},
                      BoundCase{"MarkerDoesNotSplitAPair", "abc" + kPair + "xyz", 5, QString::fromUtf8("…"),
                                QString::fromUtf8("abc…")}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

} // namespace
