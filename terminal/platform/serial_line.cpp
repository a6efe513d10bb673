// The line in use.
#include "terminal/platform/serial_line.h"

#include "terminal/platform/idle_path.h"

namespace {
// Null while no line is in use; the pointer carries no ownership here.
SerialLine* inUse = nullptr;
}

IDLE_PATH SerialLine* lineInUse() { return inUse; }
void setLineInUse(SerialLine* line) { inUse = line; }
