#pragma once
// Copying one member out of a zip archive, in the program itself (no child to outlive it), with a
// bound on what it unpacks to: stored and deflated members, ZIP64 sizes, the CRC-32 checked.

#include <QString>

#include <atomic>

#include "platform/result.h"

namespace vantelo {

// Writes the member of archive named exactly `member` to output (created or replaced). Fails with a
// plain reason when the archive is damaged, has no such member, or the member would unpack to more
// than maxBytes; stops early when cancelled becomes true. Blocks: call it off the user-interface thread.
Status extractZipMember(const QString& archive, const QString& member, const QString& output, qint64 maxBytes,
                        const std::atomic<bool>* cancelled = nullptr);

} // namespace vantelo
