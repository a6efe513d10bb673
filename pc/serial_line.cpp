// The line in use.
#include "pc/serial_line.h"


namespace {
SerialLine* inUse = nullptr;
}

SerialLine* lineInUse() { return inUse; }
void setLineInUse(SerialLine* line) { inUse = line; }
