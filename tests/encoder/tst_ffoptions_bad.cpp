// Option texts that once slipped past the reader: they come in through catalogue values and
// must be refused with the reader's message, never read out of bounds or turned into
// undefined numbers.
#include "platform/ffoptions.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct BadText
{
    const char* text;
    const char* message;
};

void PrintTo(const BadText& b, std::ostream* os)
{
    *os << '"' << b.text << '"';
}

class FFOptionsRefused : public ::testing::TestWithParam<BadText>
{};

TEST_P(FFOptionsRefused, WithAClearMessage)
{
    const BadText& r = GetParam();
    TFFOutputSettings s;
    QString error;
    EXPECT_FALSE(FFParseOutputOptions(r.text, s, error)) << r.text;
    EXPECT_TRUE(error.contains(QString::fromUtf8(r.message))) << r.text << " gave: " << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(FFOptions, FFOptionsRefused,
                         ::testing::Values(
                             // an option without a name, with and without a stream specifier
                             BadText{"-:v 1", "Unrecognized option ':v'"},
                             BadText{"-:a 128k", "Unrecognized option ':a'"},
                             BadText{"-: 1", "Unrecognized option ':'"},
                             BadText{"-c:a aac -:v 1", "Unrecognized option ':v'"},
                             // whole-number options given a value that is not a number at all
                             BadText{"-ac nan", "Expected number for ac but found: nan"},
                             BadText{"-ar NAN", "Expected number for ar but found: NAN"},
                             BadText{"-ar:a -nan", "Expected number for ar but found: -nan"},
                             BadText{"-ac inf", "Expected number for ac but found: inf"},
                             BadText{"-ar infinity", "Expected number for ar but found: infinity"},
                             BadText{"-ar 1e999", "Expected number for ar but found: 1e999"},
                             // quality scales are read as numbers too
                             BadText{"-q:v nan", "Expected number for q:v but found: nan"},
                             BadText{"-aq inf", "Expected number for aq but found: inf"}));

} // namespace
