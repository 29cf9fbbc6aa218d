#pragma once
// Reading the downloader tool's progress output.
//
// readUpdate is the one reader of the tool's progress updates: a Perl-compatible regular
// expression (PCRE2, compiled once). Every progress tick of a download goes to
// TDownloadProgress::tick (downloads/downloadprogress.h), which reads the tool's lines with it and
// says what the row being downloaded shows: the bar, "<amount> of <size>" and
// "Speed: <speed> ETA: <time left>"; GetProgress and GetPage read the newest update of a text with
// it. The tool writes binary units (KiB, MiB...); the row shows the same figures as KB, MB and GB
// (KB/s, MB/s), each in the unit that fits it, with the user's decimal mark.

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

namespace vantelo {

// One progress update as the tool writes it, for example
//   [download]  45.3% of   12.34MiB at  512.00KiB/s ETA 00:13
//   [download]  20.0% of ~  52.10MiB at  640.25KiB/s ETA 01:05:09 (frag 3/184)
//   [download]    1.23MiB at  500.00KiB/s (00:00:02)
//   [download] 100% of    3.46MiB in 00:00:09 at 387.90KiB/s
struct TToolUpdate
{
    std::optional<double> percent;         // 0..100; none for "N/A%" or a line without one
    std::optional<double> sizeBytes;       // the total, or its estimate
    bool estimated = false;                // the total is an estimate ("of ~")
    std::optional<double> downloadedBytes; // the amount, on lines that give it instead of a percentage
    std::optional<double> speedBytes;      // bytes per second; none for "Unknown"
    QString size;                          // the total as written, "12.34MiB" or "~52.10MiB"
    QString speed;                         // the speed as written, "512.00KiB/s"
    QString eta;                           // "00:13" or "01:05:09"; empty when unknown
    bool closing = false;                  // the closing line of a download: "100% of ... in ..."
    std::optional<int> fragment, fragments;
};

// The update one line holds (leading and trailing white space allowed), or none.
std::optional<TToolUpdate> readUpdate(QStringView line);
// Whether c ends a line of the tool's text: CR, LF, vertical tab, form feed, next line, and the
// line and paragraph separators.
bool isLineBreak(QChar c);
// The newest complete update in a text of several lines and carriage-return separated updates.
std::optional<TToolUpdate> newestUpdate(QStringView text);

// The time an ffmpeg update line has written ("frame=  168 fps=163 q=28.0 size=  256kB
// time=00:00:06.73 bitrate= 192.6kbits/s speed=6.52x"), in seconds; none for a line without one or
// with "time=N/A". Hours may have more than two digits, and a negative time counts as 0.
std::optional<double> ffmpegTime(QStringView line);

// A figure of the tool's ("12.34MiB", "~ 52.10MiB", "512.00KiB/s", "900.00B") in bytes (per
// second); none for anything else.
std::optional<double> toolBytes(QStringView figure);

// The last speed, time left and total size found during the running download, as the tool wrote
// them ("512.00KiB/s", "00:13", "12.34MiB"). Values carry over from tick to tick; a tick whose
// update has no value for one of them (or "Unknown") leaves it as it was. The download's
// completion step clears them.
struct TProgressFields
{
    QString strSize;
    QString strSpeed;
    QString strETA;
};

// Updates strSpeed, strETA and strSize from the newest update in txt. The closing line gives its
// size and average speed, and a time left of 00:00.
void GetProgress(TProgressFields& fields, const QString& txt);
void applyUpdate(TProgressFields& fields, const TToolUpdate& update);

// The whole percentage of the newest update in txt ("45" for 45.3%, "100" for the closing
// "100%"), or empty text when there is none.
QString GetPage(const QString& txt);

// What one tick writes into the row being downloaded; an empty optional means "not written".
struct TRowProgress
{
    std::optional<int> p1Value;          // "p1.value", 0..100
    std::optional<QString> textProgress; // "textProgress.text", "5.59 MB of 12.34 MB"
    std::optional<QString> textEta;      // "texteta.text", "Speed: 512.00 KB/s ETA: 00:13"
};

// A number of bytes in the unit that fits it: "0.50 KB" (under a MB, bytes too), "12.34 MB",
// "1.20 GB" (a TB and more as GB), two decimals with the decimal mark of `locale`, no group
// separators.
QString sizeText(double bytes, const QLocale& locale);
// The same number in the unit of `scale` (the figure it is compared with).
QString sizeTextIn(double bytes, double scale, const QLocale& locale);
// A speed: "512.00 KB/s" under a MB/s, else "2.50 MB/s".
QString speedText(double bytesPerSecond, const QLocale& locale);
// "<amount> of <size>" with the amount in the size's unit ("10.42 MB of ~52.10 MB").
QString amountText(double amountBytes, double sizeBytes, bool estimated, const QLocale& locale);
// "Speed: <speed> ETA: <time left>" from the kept fields; a part the tool has not told yet is
// left out, and nothing at all (empty text) while neither is known.
QString statusText(const TProgressFields& fields, const QLocale& locale);

} // namespace vantelo
