// libFuzzer target: arbitrary bytes as a form's answer file, searched for a
// caller, saved to and tallied, as the answer path and the results do. The
// first byte picks the caller: a new name, the name of the file's first
// record, or the name of its last. Invariants:
// - a caller found on an earlier day is rewritten in place: the file keeps its
//   length and every other record;
// - a new caller is appended at the last complete record (over a torn
//   piece), and every complete record before it is kept;
// - a caller who answered today is not written at all;
// - the tally counts each caller once: at most every complete record, at
//   least one when there is one; every count lies within it.
#include <cstring>
#include <string>

#include "poll/answer_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string nameAt(const std::string& file, size_t record) {
  const char* p = file.data() + record * ANSWER_RECORD_SIZE;
  return std::string(p, strnlen(p, ANSWER_NAME_SIZE - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FreshDoor door;
  const std::string before(reinterpret_cast<const char*>(data + 1), size - 1);
  writeBytes("FORM1.LCK", before);
  const size_t complete = before.size() / ANSWER_RECORD_SIZE;
  std::string who = "FUZZ CALLER";
  if (complete > 0 && (data[0] % 3) == 1) who = nameAt(before, 0);
  if (complete > 0 && (data[0] % 3) == 2) who = nameAt(before, complete - 1);

  int16_t answers[MAX_KEPT_ANSWERS];
  int rc = findAnswers("FORM1", who.c_str(), answers);
  fuzzCheck(rc >= -1 && rc <= 1, "findAnswers result");
  for (int i = 0; i < MAX_KEPT_ANSWERS; ++i) answers[i] = static_cast<int16_t>(1 + (data[0] + i) % 9);
  if (rc >= 0) {
    int64_t index = answerRecordIndex;
    fuzzCheck(saveAnswers("FORM1", who.c_str(), answers) == 0, "saveAnswers result");
    std::string after = readBytes("FORM1.LCK");
    if (rc == 1) {
      fuzzCheck(index >= 0 && static_cast<size_t>(index) < complete, "found record inside the file");
      size_t at = static_cast<size_t>(index) * ANSWER_RECORD_SIZE;
      fuzzCheck(after.size() == before.size(), "rewrite in place keeps the length");
      fuzzCheck(after.compare(0, at, before, 0, at) == 0, "records before the caller's kept");
      fuzzCheck(after.compare(at + ANSWER_RECORD_SIZE, std::string::npos, before, at + ANSWER_RECORD_SIZE) == 0,
                "records after the caller's kept");
      fuzzCheck(nameAt(after, static_cast<size_t>(index)) == who, "the caller's record rewritten");
    } else {
      size_t at = complete * ANSWER_RECORD_SIZE;
      fuzzCheck(after.size() == at + ANSWER_RECORD_SIZE, "append at the last complete record");
      fuzzCheck(after.compare(0, at, before, 0, at) == 0, "earlier records kept");
      fuzzCheck(nameAt(after, complete) == who, "the new record is the caller's");
    }
  } else {
    fuzzCheck(readBytes("FORM1.LCK") == before, "a caller refused writes nothing");
  }

  int32_t counts[TALLY_ROWS][TALLY_COLUMNS];
  int32_t records = tallyAnswers("FORM1", counts);
  size_t expected = readBytes("FORM1.LCK").size() / ANSWER_RECORD_SIZE;
  fuzzCheck(records <= static_cast<int32_t>(expected), "tally counts no more callers than records");
  fuzzCheck((records > 0) == (expected > 0), "tally counts a caller where a record is");
  for (auto& row : counts)
    for (int32_t c : row) fuzzCheck(c >= 0 && c <= records, "count within the records");
  return 0;
}
