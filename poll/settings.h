// The door's settings: colours and time-credit rules from tallykin.var.
//
// readSettings reads the file once per session, after the title screen; the
// screens and the session's credit computation read `settings` afterwards.
// The file is optional and never reported on: a missing or unreadable file,
// or one holding none of the keys, leaves every setting as it was.
//
//   key                 field               initial  accepted
//   ColorNormal         colors[Normal]      11       number 1..15
//   ColorIntro          colors[Intro]       12       number 1..15
//   ColorSelect         colors[Select]      13       number 1..15
//   ColorQuestion       colors[Question]    14       number 1..15
//   ColorAnswer         colors[Answer]      15       number 1..15
//   GiveTime            giveTime            1        Y.. on, N.. off (either case)
//   PerPoll             perPoll             0        Y.. on, N.. off
//   Minutes             minutes             10       number 0..32767
//   AllowEdit           allowEdit           1        Y.. on, N.. off
//   TimeForEdit         timeForEdit         0        Y.. on, N.. off
//   MaxDailyTimeCredit  maxDailyTimeCredit  30       number 0..32767
//   UseRealNames        useRealNames        0        Y.. on, N.. off
//
// UseRealNames: a DOOR32.SYS caller is known by the real name (its line 6)
// instead of the handle (line 7), for a board whose users' real names are
// unique; the other drop files carry one name only.
//
// Policies easy to get wrong:
// - A missing key or an empty value keeps the current value, for every key.
// - A flag value beginning with Y or y switches it on, N or n off; any other
//   value ("1", " Y" with a blank first) leaves the flag as it was.
// - A colour outside 1..15, or no number at all, keeps the colour.
// - Minutes and MaxDailyTimeCredit below 0 become 0, above 32767 become 32767.
// - Each value is cut to SETTING_VALUE_MAX characters before it is read.
// - Number of a value: blanks and tabs skipped, an optional sign, then the
//   decimal digits up to the first other character; none gives 0. Digits
//   beyond 32 bits stay at the end of that range; a colour is checked on the
//   whole number.
#pragma once

#include <cstdint>

enum class ColorRole : int16_t { Normal = 0, Intro = 1, Select = 2, Question = 3, Answer = 4 };
constexpr int COLOR_ROLES = 5;

constexpr int SETTING_VALUE_MAX = 19;

// The keys of tallykin.var in the order they are looked up: the colours by
// ColorRole, then GiveTime, PerPoll, Minutes, AllowEdit, TimeForEdit and
// MaxDailyTimeCredit, UseRealNames.
constexpr int SETTING_KEY_COUNT = 12;
extern const char* const SETTING_KEYS[SETTING_KEY_COUNT];

struct Settings {
  int16_t colors[COLOR_ROLES];  // colour numbers of the output layer, 1..15
  int16_t giveTime;             // 0 or 1
  int16_t perPoll;              // 0 or 1
  int16_t minutes;              // of credit, per poll or once
  int16_t allowEdit;            // 0 or 1
  int16_t timeForEdit;          // 0 or 1
  int16_t maxDailyTimeCredit;   // minutes per caller per calendar day
  int16_t useRealNames;         // 0 or 1

  int16_t color(ColorRole role) const { return colors[static_cast<int>(role)]; }
  bool operator==(const Settings&) const = default;
};

extern Settings settings;

// Reads tallykin.var from the current directory into settings.
void readSettings();
// The number of a value as the settings read it (32 bits).
int32_t settingNumber(const char* value);

void resetSettings();  // the initial values (tests; program start)
