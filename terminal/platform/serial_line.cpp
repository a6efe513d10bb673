// The line in use.
#include "terminal/platform/serial_line.h"

namespace {
SerialLine* inUse = nullptr;
}

SerialLine* lineInUse() { return inUse; }
void setLineInUse(SerialLine* line) { inUse = line; }
