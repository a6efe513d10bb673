// Whole-file reading and replacing, for a file that another program owns and
// reads back after us (the BBS's DOOR.SYS, a bulletin tallykin-sysop writes):
// the one replacement policy of every program here.
//
// replaceFile never lets the owner see a half-written file and keeps the
// file's identity as the owner set it up:
// - the path is resolved without regard to case and then through symbolic
//   links, so a link's target is what gets replaced and the link stays;
// - the temporary file, `tempName`, goes in the target's own directory (the
//   rename must stay on one file system); an old one there is removed first
//   and the new one is created exclusively, so a stale or planted link of
//   that name is never written through;
// - the new file gets the old one's permission bits and, where the host
//   allows it (the door runs as the file's owner or as root), its owner and
//   group;
// - it is written in full and forced to disk, then renamed over the target in
//   one step. Any failure removes the temporary file and leaves the target as
//   it was, with errno saying why.
// A target that is not there yet (IfMissing::Create) is created the same
// way, under the name as given, with the mode a plain create gives.
#pragma once

#include <string>

// The file's bytes, all of them (no text translation). False when it cannot
// be opened or read.
bool readWholeFile(const char* path, std::string& bytes);

// Replaces the file at `path` with `bytes` as described above. True when the
// new content is in place.
enum class IfMissing { Fail, Create };
bool replaceFile(const char* path, const char* tempName, const std::string& bytes,
                 IfMissing ifMissing = IfMissing::Fail);
