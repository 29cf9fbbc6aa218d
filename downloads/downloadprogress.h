#pragma once
// One download's progress across the tool's whole run, as its row shows it.
//
// A download may fetch several parts one after another (separate video and audio, merged at the
// end): the tool names them first ("[info] clip: Downloading 1 format(s): 137+140"), then gives
// each its own "[download] Destination: ..." line and its own updates from 0 to 100 %. The row
// shows one bar for all of them that never goes back, the amount of all parts so far against
// their known sizes, the tool's own speed and time left, and after the last part what the tool
// does with the file ("Merging…", "Embedding subtitles…") instead of a bar frozen at 100 %.

#include "downloads/progress.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace vantelo {

class TDownloadProgress
{
    Q_DECLARE_TR_FUNCTIONS(vantelo::TDownloadProgress)

public:
    // A download that continues a paused one starts its bar where the row's bar stood (0..100).
    void startFrom(int bar);

    // One tick with what the tool wrote on standard output since the previous tick (empty when
    // nothing new came). Lines are read in order; an update cut at the end of the text is read
    // whole at the next tick. Gives what the row shows now; the bar and the amount only once
    // there is an update.
    //
    // A part of a video (setPartLength) is fetched by the ffmpeg program, whose updates come on
    // standard error ("frame=  168 fps=163 ... time=00:00:06.73 bitrate=... speed=6.52x",
    // separated by carriage returns): newErrors is what came there since the previous tick, and
    // the bar follows the time written against the part's length, and the amount is that time
    // of the length ("0:06 of 0:15") until the tool's closing line gives the file's size.
    TRowProgress tick(const QString& newOutput, const QLocale& locale = QLocale(), const QString& newErrors = {});
    // The length of the part being fetched, in seconds; 0 (the default) for the whole video.
    void setPartLength(double seconds) { m_partLength = seconds; }

    // The bar, 0..100; none before the first update.
    std::optional<int> bar() const;
    // The post-processing step under way after the download ("Merging…"), or empty text.
    QString step() const { return m_step; }

private:
    struct Part
    {
        std::optional<double> size; // bytes
        double done = 0;            // bytes
        double fraction = 0;        // 0..1
        bool estimated = false;
    };
    void readLine(QStringView line);
    // Reads the newest ffmpeg update of the text (with what was left of the previous one).
    void readPartTime(const QString& newErrors);
    void newPart();
    void update(const TToolUpdate& u);
    // Moves the bar on to the share done now.
    void advance();
    // The share of the whole download done, by the parts' sizes when all are known, else by
    // their order; and which of the two it is.
    std::pair<double, bool> fraction() const;

    TProgressFields m_fields;
    QString m_pending;       // the unfinished last line of the previous tick
    QString m_pendingErrors; // the same for standard error
    double m_partLength = 0;
    int m_partCount = 1;
    std::vector<Part> m_parts;
    bool m_updated = false;
    double m_shown = 0; // the bar, 0..1; never goes back
    // Where the bar stood when the way of weighing changed, and the share done then.
    double m_anchorShown = 0, m_anchorFraction = 0;
    std::pair<size_t, bool> m_anchorKey{size_t(-1), false};
    QString m_step;
    std::optional<QString> m_amount;
    QLocale m_locale;
};

} // namespace vantelo
