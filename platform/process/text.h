// The chunks of a stream that the ticks of a monitored run show: kept small and cut where
// no UTF-8 character is split.
#pragma once

#include <QByteArray>

namespace vantelo::detail {

// A pending chunk keeps at most the newest 64 KiB of a stream.
constexpr qsizetype kPendingCap = 64 * 1024;

// Keeps the newest kPendingCap bytes, starting after a line break where there is one so
// that no character is cut; otherwise at the start of a UTF-8 character.
void appendCapped(QByteArray& buf, const char* p, qsizetype n);

// The stream's chunk for a tick: the ready part of what arrived, leaving an unfinished
// character for the next tick. Returns false when nothing is ready.
bool takeReady(QByteArray& pending, QByteArray& latest, bool streamEnded);

} // namespace vantelo::detail
