// The digit that picks a form from the door's form list in the current
// folder; '0' (none), with a test failure, when the folder lacks it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "poll/forms.h"

inline char formKey(const char* name) {
  std::vector<std::string> forms = formFileNames();
  for (size_t i = 0; i < forms.size(); ++i)
    if (forms[i] == name) return static_cast<char>('1' + i);
  ADD_FAILURE() << name << " not found";
  return '0';
}
