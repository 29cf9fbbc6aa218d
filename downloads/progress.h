#pragma once
// Reading the downloader tool's progress output.
//
// Every progress tick hands the latest chunk of the tool's output to displayStep, which picks
// the speed, the time left, the total size and the percentage out of it with Perl-compatible
// regular expressions (PCRE2, compiled once) and says what the row being downloaded shows.

#include <QLocale>
#include <QString>
#include <optional>

namespace vantelo {

// The last speed, time left and total size found during the running download. Values carry
// over from tick to tick; the download's completion step clears them.
struct TProgressFields
{
    QString strSize;
    QString strSpeed;
    QString strETA;
};

// Updates strSpeed, strETA and strSize from txt: the first match of each pattern, with the
// unit (or the word "ETA" and its white space) removed. A field without a match keeps its value.
void GetProgress(TProgressFields& fields, const QString& txt);

// The whole percentage in txt ("45" for "45.3%"), or empty text when there is none.
QString GetPage(const QString& txt);

// What one tick writes into the row at `dones`; an empty optional means "not written".
struct TRowProgress
{
    std::optional<int> p1Value;          // "p1.value", 0..100
    std::optional<QString> textProgress; // "textProgress.text", "5.55 MB of 12.34 MB"
    std::optional<QString> textEta;      // "texteta.text", "Speed: 512.00 KB/s ETA: 00:13"
};

// One display step: GetProgress, strPage := GetPage, then the row values. The amount is written
// with the decimal mark of `locale` (no group separators); the size is read with whatever single
// character stands between its digits. An empty text is no update: nothing changes, nothing is
// written (the tick does not run the step).
TRowProgress displayStep(TProgressFields& fields, QString& strPage, const QString& text,
                         const QLocale& locale = QLocale());

// The number in a size text such as "12.34" (or "12,34"): leading digits, one separator
// character of any kind, then the fraction digits. Empty when the text does not start with a digit.
std::optional<double> parseSizeNumber(const QString& size);

} // namespace vantelo
