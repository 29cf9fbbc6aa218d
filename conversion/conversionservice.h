#pragma once
// Conversion jobs: the preset catalogue, the chosen preset, and one encoder job per finished
// download. A job opens (probes) its input on a thread of its own, then runs on the encoder's
// thread; its progress and its end are reported on the thread the service lives on.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "conversion/catalogue.h"
#include "platform/result.h"

struct TOutputOptions;
class QThread;

namespace vantelo {

class ConversionService : public QObject
{
    Q_OBJECT
public:
    explicit ConversionService(QObject* parent = nullptr);
    ~ConversionService() override;

    // Loads the catalogue; a schema fault does not make it fail (see catalogue().Problems()).
    Status loadCatalogue(const QString& xmlFile);
    const TProfileCatalogue& catalogue() const { return m_catalogue; }
    TFormatMenu formatMenu() const { return m_catalogue.GetFormatMenu(); }

    // The chosen preset's values; Profilename names it.
    const TPresetFields& preset() const { return m_preset; }
    void setPreset(const TPresetFields& preset) { m_preset = preset; }
    // GetProfile: copies the values of the preset named `name` (when the catalogue has one).
    void choosePreset(const QString& name);

    // The encoder's output record for an input file: a free name beside it in outputFolder
    // and the option text of the chosen preset.
    TOutputOptions GetOutputOptions(const QString& outputFolder, const QString& infilename) const;

    // Starts converting `input` into outputFolder with the chosen preset. Always reports
    // ended() later (never from inside this call).
    void start(quint64 id, const QString& input, const QString& outputFolder);
    // Stops the job of `id`; its unfinished output is removed. ended() follows with ok false
    // when it had started.
    void cancel(quint64 id);
    bool isRunning() const { return !m_jobs.isEmpty(); }
    // Stops every job (closing the program).
    void cancelAll();

    // Removes, on a thread of its own, the partial files that conversions killed or crashed in
    // an earlier run left in folder; staleRemoved() follows.
    void removeStalePartials(const QString& folder);

signals:
    // How far a job is (the share of the input's duration done) and the seconds it has still to
    // go, estimated from the time taken so far; -1 until something is done.
    void progress(quint64 id, int percent, int secondsLeft);
    void ended(quint64 id, bool ok, const QString& message);
    // A job that finished wrote this file (just before its ended()).
    void written(quint64 id, const QString& output);
    void staleRemoved(const QString& folder, int count);

private:
    struct Job;
    void jobProbed(quint64 id);
    void finishJob(quint64 id, bool ok, const QString& message);

    TProfileCatalogue m_catalogue;
    TPresetFields m_preset;
    QHash<quint64, Job*> m_jobs;
    QList<QThread*> m_sweeps; // waited for when the service goes
};

} // namespace vantelo
