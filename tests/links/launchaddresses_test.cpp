// The addresses a start is given on its command line or in a vantelo:// link: only http(s)
// addresses of bounded length, in order; the rest refused with a line each.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "links/launchaddresses.h"
#include "links/linkfile.h"

using vantelo::launchAddresses;

namespace {

QString Link(const QStringList& addresses, const QString& extra = {})
{
    QString link = QStringLiteral("vantelo://add?");
    QStringList items;
    for (const QString& address : addresses)
        items << "url=" + QString::fromLatin1(QUrl::toPercentEncoding(address));
    if (!extra.isEmpty())
        items << extra;
    return link + items.join(u'&');
}

// The prefix alone is 20 characters, so this is 20 over the bound. Scheme and host are good, which
// leaves the length as the only ground for refusing it.
const QString kLong = "https://example.org/" + QString(vantelo::kMaxAddressLength, u'a');

struct LaunchCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Plain addresses and links may be mixed here, one word each.
    QStringList words;
    QStringList addresses; // what is taken, in order
    int refusals;          // how many lines are written for the user
};

class LaunchWords : public ::testing::TestWithParam<LaunchCase>
{};

TEST_P(LaunchWords, TakeOnlyWebAddressesInOrder)
{
    const vantelo::LaunchAddresses found = launchAddresses(GetParam().words);
    EXPECT_EQ(found.addresses, GetParam().addresses);
    EXPECT_EQ(found.refusals.size(), GetParam().refusals) << found.refusals.join(u'\n').toStdString();
    // A refusal must stay one short line even when the refused word holds a line break itself, as
    // in CommandLineLineBreak, or is over the length bound.
    for (const QString& line : found.refusals) {
        EXPECT_FALSE(line.contains(u'\n'));
        EXPECT_LT(line.size(), 200);
    }
}

// Holds ?, &, = and #, which all mean something in a link too: unencoded, the address would be cut
// at &list=2 or lose #t=3.
const QString kA = "https://example.org/watch?v=1&list=2#t=3";
const QString kB = "http://example.net/b";
// Letters outside ASCII are taken in CommandLineInternationalAddress; this address also has a
// space in its query, and a link carrying it is refused.
const QString kC = "https://ünïcode.example/ä?q=x y";

// Taken addresses keep their spelling, capitals and percent codes included, and repeats stay.
// Refusals count one for each word or address turned down: CommandLineOthersRefusedTheRestKept has
// six words, keeps two and writes four lines. A link that yields no address costs one line, so the
// two in LinkWithoutAddress make two. Parameters other than url cost none, and the name is matched
// by case: URL= is passed over silently, although the scheme and the add command may be in
// capitals.
INSTANTIATE_TEST_SUITE_P(
    Launch, LaunchWords,
    ::testing::Values(
        LaunchCase{"NoWords", {}, {}, 0},
        LaunchCase{"CommandLineInOrder", {kB, kA, "https://example.org/c"}, {kB, kA, "https://example.org/c"}, 0},
        LaunchCase{"CommandLineSchemeInCapitals", {"HTTPS://example.org/v"}, {"HTTPS://example.org/v"}, 0},
        LaunchCase{"CommandLineOthersRefusedTheRestKept",
                   {"file:///etc/passwd", kA, "--exec=rm", "javascript:alert(1)", "example.org/v", kB},
                   {kA, kB},
                   4},
        LaunchCase{"CommandLineOverLong", {kLong}, {}, 1},
        LaunchCase{"CommandLineInternationalAddress",
                   {"https://bücher.example/straße?q=ä", "https://xn--bcher-kva.example/stra%C3%9Fe"},
                   {"https://bücher.example/straße?q=ä", "https://xn--bcher-kva.example/stra%C3%9Fe"},
                   0},
        LaunchCase{"CommandLineNoHost", {"https:///path", "http://"}, {}, 2},
        LaunchCase{"CommandLineLineBreak", {"https://example.org/a\n--exec=x"}, {}, 1},
        LaunchCase{"LinkOneAddress", {Link({kA})}, {kA}, 0},
        LaunchCase{"LinkSeveralAddressesInOrder", {Link({kB, kA, kB})}, {kB, kA, kB}, 0},
        LaunchCase{"LinkAndCommandLineInOrder", {kB, Link({kA})}, {kB, kA}, 0},
        LaunchCase{
            "LinkSchemeInCapitals", {"VANTELO://ADD?url=https%3A%2F%2Fexample.org%2Fv"}, {"https://example.org/v"}, 0},
        LaunchCase{
            "LinkTrailingSlash", {"vantelo://add/?url=https%3A%2F%2Fexample.org%2Fv"}, {"https://example.org/v"}, 0},
        LaunchCase{"LinkFile", {Link({"file:///etc/passwd"})}, {}, 1},
        LaunchCase{"LinkJavascript", {Link({"javascript:alert(document.cookie)"})}, {}, 1},
        LaunchCase{"LinkData", {Link({"data:text/html,<script>alert(1)</script>"})}, {}, 1},
        LaunchCase{"LinkOverLong", {Link({kLong})}, {}, 1}, LaunchCase{"LinkSpaceInAddress", {Link({kC})}, {}, 1},
        LaunchCase{"LinkOptionAsAddress", {Link({"--exec=touch /tmp/x"})}, {}, 1},
        LaunchCase{"LinkBadAddressBetweenGoodOnes", {Link({kA, "file:///x", kB})}, {kA, kB}, 1},
        LaunchCase{"LinkOtherParametersDoNothing",
                   {Link({kA}, "output=/tmp/x&exec=rm&URL=file%3A%2F%2F%2Fx&format=best")},
                   {kA},
                   0},
        LaunchCase{"LinkWithoutAddress", {"vantelo://add", "vantelo://add?title=x"}, {}, 2},
        LaunchCase{"LinkOtherCommand", {"vantelo://remove?url=https%3A%2F%2Fexample.org%2Fv"}, {}, 1},
        LaunchCase{"LinkOtherPath", {"vantelo://add/more?url=https%3A%2F%2Fexample.org%2Fv"}, {}, 1},
        LaunchCase{"LinkWithoutSlashes", {"vantelo:add?url=https%3A%2F%2Fexample.org%2Fv"}, {}, 1},
        LaunchCase{"LinkUnencodedAddress", {"vantelo://add?url=https://example.org/v"}, {"https://example.org/v"}, 0},
        LaunchCase{"LinkPlusStaysPlus", {Link({"https://example.org/a+b"})}, {"https://example.org/a+b"}, 0},
        LaunchCase{"LinkItselfOverLong",
                   {"vantelo://add?url=https%3A%2F%2Fexample.org%2F" + QString(vantelo::kMaxLaunchLinkLength, u'a')},
                   {},
                   1},
        LaunchCase{"LinkEncodedLineBreak", {"vantelo://add?url=https%3A%2F%2Fexample.org%2Fv%0A--exec%3Dx"}, {}, 1},
        LaunchCase{"LinkEncodedNul", {"vantelo://add?url=https%3A%2F%2Fexample.org%2Fv%00x"}, {}, 1},
        LaunchCase{"LinkBadUtf8", {"vantelo://add?url=https%3A%2F%2Fexample.org%2F%FF%FE"}, {}, 1}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

} // namespace
