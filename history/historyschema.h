#pragma once
// The history file's schema, as numbered steps: step N brings a file of version N-1 to version
// N. A step is never changed once released; a change of the schema is a new step at the end.

#include <QStringList>

#include <vector>

namespace vantelo {

// The statements of each step, step 1 first.
const std::vector<QStringList>& historyMigrations();

} // namespace vantelo
