#pragma once
// One program per data folder. The first start takes a lock file in the data folder and listens
// on a local socket whose name follows from that folder; a later start with the same folder
// hands its words to the running program and ends. A lock left by a killed program is taken over.
// Keyed on the folder, not on the user, so that programs with other folders run side by side.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

namespace vantelo {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this program holds the folder and listens for later starts
        HandedOver // another program holds the folder and took this start's words
    };
    // A message is at most this many words ...
    static constexpr int kMaxWords = 1000;
    // ... of at most this many bytes in all, each word one line of UTF-8.
    static constexpr int kMaxMessageBytes = 64 * 1024;
    // Connections read at once; later ones are closed unread.
    static constexpr int kMaxConnections = 8;

    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder, or hands `words` to the program that holds it and waits for its answer
    // (at most timeoutMs). An error (the folder cannot be made, the holder does not answer)
    // comes back in `problem` with a text for the user; the role is then Primary only when the
    // folder's lock is held.
    Role claim(const QStringList& words, QString* problem = nullptr, int timeoutMs = 5000);

    // The socket name for a data folder: the same folder always gives the same name.
    static QString socketName(const QString& dataFolder);
    // The lock file inside a data folder.
    static QString lockPath(const QString& dataFolder);

signals:
    // A later start handed over its words (its command-line arguments).
    void received(const QStringList& words);

private:
    void acceptConnections();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    int m_open = 0; // connections being read
};

} // namespace vantelo
