// Settings file: a small XML property list whose root is a dictionary.
#pragma once

#include <QString>
#include <stdexcept>

// Raised when the empty settings file cannot be created, written or closed.
class EInOutError : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};

// Writes the empty property list (an empty dictionary) at path, replacing any file there.
// Throws EInOutError when the file cannot be created, written, flushed or closed.
// Returns whether a file exists at path afterwards.
bool CreatePlist(const QString& path);

// Sets value to the text stored under key, or to empty text when the file is missing,
// unreadable, not a property list, its root is not a dictionary or the key is missing.
// Integers and reals read as their text, booleans as "true"/"false"; dates, data,
// arrays and dictionaries read as empty text.
void ReadPlist(const QString& path, const QString& key, QString& value);

// Stores value as a string under key, keeping every other entry and the order of the
// entries; a new key goes to the end. The file is replaced atomically. A missing or
// invalid file is left alone (nothing is created or repaired). Always returns true.
bool WritePlist(const QString& path, const QString& key, const QString& value);
