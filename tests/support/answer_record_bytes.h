// One answer record as the answer file holds it (70 bytes), for fixtures
// that write answer files the door and the sysop tools then read.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "poll/answer_files.h"

inline std::string answerRecordBytes(const char* name, DayStamp date, std::initializer_list<int16_t> answers) {
  AnswerRecord r{};
  std::strncpy(r.userName, name, ANSWER_NAME_SIZE - 1);
  r.date = date;
  int i = 0;
  for (int16_t a : answers) r.answers[i++] = a;
  uint8_t bytes[ANSWER_RECORD_SIZE];
  encodeAnswerRecord(r, bytes);
  return std::string(reinterpret_cast<char*>(bytes), ANSWER_RECORD_SIZE);
}
