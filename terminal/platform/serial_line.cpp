// The attached caller line.
#include "terminal/platform/serial_line.h"

namespace {
SerialLine* attached = nullptr;
}

SerialLine* serialLine() { return attached; }
void attachSerialLine(SerialLine* line) { attached = line; }
