// libFuzzer target: arbitrary bytes as the keyed text the door reads, both as
// tallykin.var and as a poll form. The settings are read; the form is walked
// key by key with small buffers, listed, answered with scripted keys and its
// results shown. Invariants: every setting within its accepted values, every
// value NUL-terminated within its buffer, every answer kept within 0..9, and
// every wait ending (the simulated script running out ends the input).
#include <cstdio>
#include <cstring>
#include <string>

#include "poll/answer_files.h"
#include "poll/answer_form.h"
#include "poll/forms.h"
#include "poll/keyed_text_file.h"
#include "poll/results.h"
#include "poll/settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void checkSettings() {
  for (int16_t c : settings.colors) fuzzCheck(c >= 1 && c <= 15, "colour within 1..15");
  for (int16_t flag : {settings.giveTime, settings.perPoll, settings.allowEdit, settings.timeForEdit})
    fuzzCheck(flag == 0 || flag == 1, "flag 0 or 1");
  fuzzCheck(settings.minutes >= 0, "minutes not negative");
  fuzzCheck(settings.maxDailyTimeCredit >= 0, "maximum not negative");
}

void walkForm(const char* name, int bufferSize) {
  static const char* const KEYS[] = {"description", "intro", "question", "count", "answers", "closes", "results"};
  char buffer[VALUE_BUFFER_SIZE + 1];
  KeyedTextFile form(name);
  for (const char* key : KEYS) {
    if (form.findKey(key) != 0) continue;
    for (int i = 0; i < 64 && form.readValue(buffer, bufferSize) == 0; ++i)
      fuzzCheck(std::memchr(buffer, '\0', static_cast<size_t>(bufferSize)) != nullptr, "value within its buffer");
  }
  char values[3][20];
  char* slots[3] = {values[0], values[1], values[2]};
  KeyedTextFile again(name);
  again.readKeys(KEYS, slots, 3, sizeof values[0]);
  for (const char* v : slots) fuzzCheck(std::memchr(v, '\0', sizeof values[0]) != nullptr, "key value within its buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshDoor door;
  writeBytes("tallykin.var", data, size);
  writeBytes("FORM1.QQQ", data, size);
  // The caller answers a fresh poll: an answer of today's left by the input
  // before would rightly refuse the save.
  std::remove("FORM1.LCK");
  readSettings();
  checkSettings();
  walkForm("FORM1.QQQ", 1 + (size % VALUE_BUFFER_SIZE));
  walkForm("FORM1.QQQ", VALUE_BUFFER_SIZE);

  // The caller picks the form, answers every question with the digits in
  // turn, then views the results.
  std::string keys = "1\r";
  for (int i = 0; i < 30; ++i) keys += static_cast<char>('1' + i % 9);
  door.pc->typeKeys(keys.c_str());
  try {
    char chosen[FORM_NAME_MAX + 1];
    if (chooseForm(chosen) == -1) {
      fuzzCheck(std::strcmp(chosen, "FORM1.QQQ") == 0, "the only form chosen");
      if (answerForm(chosen) != 0) {
        for (int16_t a : answers) fuzzCheck(a >= 0 && a <= 9, "answer within 0..9");
        fuzzCheck(saveAnswers("FORM1", "FUZZ CALLER", answers) == 0, "answers saved");
      }
      door.pc->typeKeys("\r\r\r\r\r\r\r\r");
      showResults(chosen);
    }
  } catch (const ScriptExhausted&) {
    // A screen waiting for more keys than the script holds: the input ends.
  }
  return 0;
}
