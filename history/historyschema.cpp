/*
 * Holds the SQL that builds and upgrades the history's SQLite file, as a list of steps with the
 * statements of each in the order they must run. Step 1 makes the entries with their indexes, the
 * meta table, and a full-text table over title and address that three triggers keep in step. Step
 * 2 adds an index over outcome and end time. Within a step a table comes before the indexes and
 * triggers that name it.
 */
#include "history/historyschema.h"

namespace vantelo {

const std::vector<QStringList>& historyMigrations()
{
    // Built at the first call. The list counts from 0 while steps count from 1, so a file at
    // version 1 lacks only steps[1]. The search table uses entries as its content, so the
    // triggers' 'delete' rows must carry the old title and address exactly, or words of the former
    // text stay findable. An update that sets neither column leaves the search table alone.
    static const std::vector<QStringList> steps = {
        // 1: the entries, their search table kept in step by triggers, and the file's marks.
        {
            QStringLiteral("CREATE TABLE entries ("
                           " id INTEGER PRIMARY KEY,"
                           " address TEXT NOT NULL,"
                           " site TEXT NOT NULL DEFAULT '',"
                           " tool_id TEXT NOT NULL DEFAULT '',"
                           " title TEXT NOT NULL DEFAULT '',"
                           " saved_file TEXT NOT NULL DEFAULT '',"
                           " converted_file TEXT NOT NULL DEFAULT '',"
                           " size INTEGER NOT NULL DEFAULT -1,"
                           " part_start INTEGER NOT NULL DEFAULT -1,"
                           " part_end INTEGER NOT NULL DEFAULT -1,"
                           " started INTEGER,"
                           " ended INTEGER NOT NULL,"
                           " outcome INTEGER NOT NULL,"
                           " reason TEXT NOT NULL DEFAULT '')"),
            QStringLiteral("CREATE INDEX entries_by_ended ON entries (ended)"),
            QStringLiteral("CREATE INDEX entries_by_address ON entries (address)"),
            QStringLiteral("CREATE INDEX entries_by_video ON entries (site, tool_id)"),
            QStringLiteral("CREATE TABLE meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            QStringLiteral("CREATE VIRTUAL TABLE entries_fts USING fts5("
                           "title, address, content='entries', content_rowid='id')"),
            QStringLiteral("CREATE TRIGGER entries_added AFTER INSERT ON entries BEGIN"
                           " INSERT INTO entries_fts (rowid, title, address) VALUES (new.id, new.title, new.address);"
                           " END"),
            QStringLiteral("CREATE TRIGGER entries_removed AFTER DELETE ON entries BEGIN"
                           " INSERT INTO entries_fts (entries_fts, rowid, title, address)"
                           " VALUES ('delete', old.id, old.title, old.address);"
                           " END"),
            QStringLiteral("CREATE TRIGGER entries_changed AFTER UPDATE OF title, address ON entries BEGIN"
                           " INSERT INTO entries_fts (entries_fts, rowid, title, address)"
                           " VALUES ('delete', old.id, old.title, old.address);"
                           " INSERT INTO entries_fts (rowid, title, address) VALUES (new.id, new.title, new.address);"
                           " END"),
        },
        // 2: the Done and Failed filters read their pages through an index of their own.
        {
            QStringLiteral("CREATE INDEX entries_by_outcome ON entries (outcome, ended)"),
        },
    };
    // The list is static and const, so the reference stays good until the program ends.
    return steps;
}

} // namespace vantelo
