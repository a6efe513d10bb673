// libFuzzer target: arbitrary bytes through the ANSI console interpreter, on
// a caller's grid and through DOS console output onto the local screen. The
// invariant: after every byte the cursor is inside the 80 by 25 grid (a
// cursor outside it would write past the grid's rows).
#include "pc/ansi_console.h"
#include "pc/video.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshDoor door;
  static VideoGrid grid;
  grid.clear(0x07);
  GridVideoOps ops(grid);
  AnsiConsole caller(ops);
  caller.formFeedClears = size > 0 && (data[0] & 1);
  DosConsoleDriver& local = dosConsole();  // the DOS console's own put, as the door calls it
  local.reset();
  for (size_t i = 0; i < size; ++i) {
    caller.put(data[i]);
    fuzzCheck(grid.cursorRow < SCREEN_ROWS && grid.cursorColumn < SCREEN_COLUMNS, "caller's cursor inside the grid");
    local.put(data[i]);
    fuzzCheck(videoGrid.cursorRow < SCREEN_ROWS && videoGrid.cursorColumn < SCREEN_COLUMNS,
              "local cursor inside the grid");
  }
  return 0;
}
