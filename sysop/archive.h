// tallykin-sysop archive: a form's answers moved aside, so the poll starts
// afresh for every caller while the old answers stay readable.
//
//   archive FORM     FORM1.LCK becomes FORM1.LCK.2026-12-26 (today's date;
//                    FORM1.LCK.2026-12-26.2 and on for a second the same day)
//   archive --list   every archive of the folder, with its form and answers
//
// The move is one rename, made while the form's lock (FORM1.SEM) is held,
// so no node reads or writes the answer file at that moment. A caller who
// is answering meanwhile found their earlier record before the move; when
// they finish, the door rewrites that record only if it is still theirs in
// the file now there, and otherwise appends the answer to the fresh file:
// each answer ends up in the archive or in the new file, exactly once. The
// fresh file is made by the first caller who answers. An archive keeps the
// answer file's format, and `results FORM --answers FILE` tallies it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The archive's name for an answer file on a day: "FORM1.LCK.2026-12-26",
// and with n > 1 "FORM1.LCK.2026-12-26.n".
std::string archiveName(const std::string& answersName, const std::string& date, int n);
// The answer file's name an archive was made from ("FORM1.LCK" of
// "FORM1.LCK.2026-12-26"), or "" for a name that is no archive's.
std::string archivedAnswersName(const std::string& archive);

// Moves the answers of the form fileName (as found, FORM1.QQQ) aside under
// its lock, trying the lock `lockTries` times. Returns 0 done (or nothing to
// move, said on out), 1 when the lock stayed taken or the move failed
// (said on err).
int archiveForm(const std::string& fileName, int lockTries, std::FILE* out, std::FILE* err);
// Lists the archives of the current folder on out; 0.
int listArchives(std::FILE* out);
