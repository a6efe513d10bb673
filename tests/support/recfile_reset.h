// The record-file library's result globals back at program start: the error
// code, where the last search and add landed, and the I/O counters.
#pragma once

void resetRecfileResults();
