// The file a conversion writes while it runs: a hidden file of the program's own in the folder of
// the final name, given that name only once the conversion has finished. A conversion that is
// killed or crashes leaves such a file, never a broken file under the final name.
#pragma once

#include "platform/result.h"

#include <QDateTime>
#include <QString>

class TFFPartialFile
{
public:
    TFFPartialFile() = default;
    ~TFFPartialFile(); // removes the file unless it was committed
    TFFPartialFile(const TFFPartialFile&) = delete;
    TFFPartialFile& operator=(const TFFPartialFile&) = delete;

    // The partial name of a final name: ".vantelo-part-" and 16 hex digits taken from the final
    // file name, then the final name's extension, in the same folder.
    static QString NameFor(const QString& finalName);
    // Whether a file name (without folder) has the shape of a partial name.
    static bool IsPartialName(const QString& fileName);
    // Whether a running conversion is writing the partial file of finalName.
    static bool InUse(const QString& finalName);

    // Creates the partial file of finalName and holds it until Commit or Discard. A partial file of
    // that name that no conversion holds is replaced.
    vantelo::Status Create(const QString& finalName);
    const QString& Path() const { return m_path; }
    // Gives the partial file its final name, replacing a file of that name.
    vantelo::Status Commit();
    void Discard();

    // Removes the partial files in folder that no conversion holds and that were last written
    // before `before`. Returns how many were removed.
    static int RemoveStale(const QString& folder, const QDateTime& before = QDateTime::currentDateTimeUtc());

private:
    void release();

    QString m_path, m_final;
    int m_fd = -1;
};
