#pragma once
// A stand-in for an outside program (a JavaScript runtime, a helper the tool calls): a shell script
// that prints a fixed answer, as the real program would to a version question.
#include <QString>

namespace vantelo::test {

// Writes at path (its folder made where needed) a script that prints `answer` on a line of its own and exits with
// `status`, and makes it executable. False when it could not be written.
bool WriteStandInProgram(const QString& path, const QString& answer, int status = 0);

} // namespace vantelo::test
