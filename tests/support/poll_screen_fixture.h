// A door fixture for the poll screens: a remote caller without ANSI, whose
// received bytes read as plain screens split at form feeds (caller_pages.h),
// the settings at their initial values and the session counts at 0.
#pragma once

#include "tests/support/door_fixture.h"

class PollScreenFixture : public DoorFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
};
