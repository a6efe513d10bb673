// The line in use.
#include "pc/serial_line.h"

#include "pc/idle_path.h"

namespace {
SerialLine* inUse = nullptr;
}

IDLE_PATH SerialLine* lineInUse() { return inUse; }
void setLineInUse(SerialLine* line) { inUse = line; }
