#pragma once
// Link intake: turns a pasted page address into a link for the list, asking the downloader
// tool, in one run, for the video's file name and its thumbnail picture. The run is watched
// from the user-interface thread without blocking it. Pastes are looked up one after another
// and handed on in the order they were pasted.

#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>

#include "tool/tooloptions.h"

namespace vantelo {

class LookupRun;
class LookupWorker;

struct Link
{
    QString address;    // the pasted text, exactly as read
    QString fileName;   // the name the download saves under; empty when the tool gave none
    QString title;      // the caption: the name up to its last "-", else the address
    QImage picture;     // the thumbnail; null when the tool wrote none
    QString toolOutput; // what the tool printed for it
    int length = -1;    // the video's length in whole seconds; -1 when not known
};

class LinkIntake : public QObject
{
    Q_OBJECT
public:
    explicit LinkIntake(QObject* parent = nullptr);
    ~LinkIntake() override;

    // The folder holding the tool; its runs work there and leave the thumbnail there.
    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    // What the user's preferences add to each lookup's command line; read when a lookup starts.
    void setToolOptions(const ToolOptions& options) { m_toolOptions = options; }
    // The lookup worker that answers the queries where it can; null: each query is a run of its own.
    void setLookupWorker(LookupWorker* worker) { m_worker = worker; }
    // How long one query may take before its whole process group is ended (60 s).
    void setQueryDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

    // Accepts a text containing "://" (anywhere; nothing else is checked) and looks it up
    // after the pastes before it; false, doing nothing, for any other text.
    bool paste(const QString& text);
    // A paste is being looked up or waits for its turn.
    bool isBusy() const { return m_busy; }
    // Stops the running query and drops the waiting pastes (closing the program).
    void stop();

signals:
    void busyChanged(bool busy);
    // One link, in paste order.
    void linkReady(const vantelo::Link& link);

private:
    struct Lookup;
    void next();
    void startQuery();
    void queryEnded();
    // The name and title from one query's output; true when the rule asks for another query.
    bool GetTitle(const QString& output);
    // The picture the query left in the tool folder, loaded, then deleted.
    void GetImage();
    void finishLookup();
    void setBusy(bool busy);

    QString m_toolFolder;
    ToolOptions m_toolOptions;
    std::chrono::milliseconds m_deadline{std::chrono::seconds(60)};
    std::deque<QString> m_waiting;
    std::unique_ptr<Lookup> m_lookup; // the paste being looked up
    LookupWorker* m_worker = nullptr;
    std::unique_ptr<LookupRun> m_run; // its running query
    bool m_busy = false;
};

} // namespace vantelo
