// The demo's quick poll, the one form every process test answers: a caller
// (anything with waitFor and send: the door's pty, the far end of its line)
// goes from the title to its one question. `enter` is what the caller's
// terminal sends for Enter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/form_key.h"

template <class Caller>
void toTheQuickQuestion(Caller& caller, const std::string& enter = "\r") {
  const char key = formKey("quick.qqq");
  ASSERT_TRUE(caller.waitFor("Press (Enter) to continue:", 8000));
  caller.send(enter);
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000));
  caller.send("A");
  ASSERT_TRUE(caller.waitFor("Which form? (0 = none)", 5000));
  caller.send(std::string(1, key));
  ASSERT_TRUE(caller.waitFor("Press (Enter) to continue:", 5000));
  caller.send(enter);
  ASSERT_TRUE(caller.waitFor("Your answer (Q = quit)", 5000));
}

// Then answers 3 and leaves from the menu; the door ends with status 0.
template <class Caller, class Door>
void answerQuickAndLeave(Caller& caller, Door& door, const std::string& enter = "\r") {
  ASSERT_NO_FATAL_FAILURE(toTheQuickQuestion(caller, enter));
  caller.send("3");
  ASSERT_TRUE(caller.waitFor("Your selection:", 5000));
  caller.send("X");
  ASSERT_TRUE(caller.waitFor("Returning to system, Please wait...", 5000));
  EXPECT_EQ(door.waitExit(5000), 0);
}
