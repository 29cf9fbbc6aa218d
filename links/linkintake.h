#pragma once
// Link intake: turns a pasted page address into a link for the list, asking the downloader
// tool for the video's file name, title and thumbnail picture. Pastes are looked up one after
// another and handed on in the order they were pasted.

#include <QImage>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

namespace vantelo {

struct Link
{
    QString address;  // the pasted text, exactly as read
    QString fileName; // the name the download saves under; empty when the tool gave none
    QString title;    // the caption: the name up to its last "-", else the address
    QImage picture;   // the thumbnail; null when the tool wrote none
};

class LinkIntake : public QObject
{
    Q_OBJECT
public:
    explicit LinkIntake(QObject* parent = nullptr);
    ~LinkIntake() override;

    // The folder holding the tool; its runs work there and leave the thumbnail there.
    void setToolFolder(const QString& folder) { m_toolFolder = folder; }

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
    void finishLookup(Lookup& lookup);
    QString runQuery(const QStringList& arguments) const;
    void setBusy(bool busy);

    QString m_toolFolder;
    std::deque<QString> m_waiting;
    bool m_busy = false;
    bool m_running = false;
};

} // namespace vantelo
