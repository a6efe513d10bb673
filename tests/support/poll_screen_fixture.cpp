// Poll screen fixture.
#include "tests/support/poll_screen_fixture.h"

#include "poll/session_state.h"
#include "poll/settings.h"

// The base set-up goes first because remoteCaller needs the simulated PC that it creates.
void PollScreenFixture::SetUp() {
  DoorFixture::SetUp();
  remoteCaller(false);
  resetSettings();
  resetSessionState();
}

void PollScreenFixture::TearDown() {
  resetSettings();
  resetSessionState();
  DoorFixture::TearDown();
}
