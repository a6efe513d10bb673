// The two words the door answers on its own command line before anything
// else: --help and --version. Neither can be a drop file's name (the kind is
// recognised from the name, and none starts with "--"), so every other first
// argument keeps its meaning as the drop-file path.
#pragma once

#include <cstdio>

// When argv[1] is --help or --version: writes the usage or the version to
// `out` and returns 0, the exit status; otherwise -1 and nothing is written.
int doorCommandWord(int argc, char** argv, std::FILE* out);
// The usage lines, also shown when the door is started without a drop file.
const char* doorUsage();
