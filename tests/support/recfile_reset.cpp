// Resets the record-file result globals between tests.
#include "tests/support/recfile_reset.h"

#include "recfile/db.h"
#include "recfile/dbio.h"

void resetRecfileResults() {
  dbError = DB_NO_ERROR;
  dbFoundBlock = 0;
  dbFoundSlot = 0;
  dbAddedBlock = 0;
  dbAddedSlot = 0;
  dbIoCounters = DbIoCounters{};
}
