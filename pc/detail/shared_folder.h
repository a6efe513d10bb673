// The hand-over of a node-locked file on a folder other machines share (see
// files.h): what the open does after the file is open, and what the close
// does before it closes. Only dos_file.cpp calls these.
#pragma once

// True when the open file lies on a file system that may be shared.
bool fileIsOnSharedFolder(int fd);
// After the open of a node-locked file on a shared folder: the whole-file
// lock (never waiting), fresh attributes, no cached pages.
void takeOverFromLastHolder(int fd, bool forWriting);
// Before the close of a node-locked file that was written: the data forced
// to the server. False when that failed (the next holder may not see it).
bool handOverToNextHolder(int fd);
