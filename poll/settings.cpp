// Settings file.
#include "poll/settings.h"

#include "poll/keyed_text_file.h"

namespace {

constexpr Settings INITIAL_SETTINGS = {{11, 12, 13, 14, 15}, 1, 0, 10, 1, 0, 30};

// In the order the keys are looked up; the colour keys first, by ColorRole.
enum SettingKey { GIVE_TIME = COLOR_ROLES, PER_POLL, MINUTES, ALLOW_EDIT, TIME_FOR_EDIT, MAX_DAILY, KEY_COUNT };
const char* const KEYS[KEY_COUNT] = {"ColorNormal", "ColorIntro",  "ColorSelect", "ColorQuestion",
                                     "ColorAnswer", "GiveTime",    "PerPoll",     "Minutes",
                                     "AllowEdit",   "TimeForEdit", "MaxDailyTimeCredit"};

constexpr int VALUE_SIZE = SETTING_VALUE_MAX + 1;

// A flag value switches the flag on; nothing switches it off.
void switchOn(int16_t& flag, const char* value) {
  if (value[0] == 'Y' || value[0] == 'y') flag = 1;
}

}  // namespace

Settings settings = INITIAL_SETTINGS;

void resetSettings() { settings = INITIAL_SETTINGS; }

int32_t settingNumber(const char* value) {
  const char* p = value;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic wraps where a long text would overflow; the low bits,
  // which are all a field keeps, are those of the written number.
  uint32_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<uint32_t>(*p - '0');
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

void readSettings() {
  char buffers[KEY_COUNT][VALUE_SIZE];
  char* values[KEY_COUNT];
  for (int i = 0; i < KEY_COUNT; ++i) values[i] = buffers[i];

  KeyedTextFile file("tallykin.var");
  if (file.readKeys(KEYS, values, KEY_COUNT, VALUE_SIZE) == 0) return;

  for (int role = 0; role < COLOR_ROLES; ++role) {
    if (!values[role][0]) continue;
    int32_t colour = settingNumber(values[role]);
    if (colour >= 1 && colour <= 15) settings.colors[role] = static_cast<int16_t>(colour);
  }
  switchOn(settings.giveTime, values[GIVE_TIME]);
  switchOn(settings.perPoll, values[PER_POLL]);
  switchOn(settings.allowEdit, values[ALLOW_EDIT]);
  switchOn(settings.timeForEdit, values[TIME_FOR_EDIT]);
  settings.minutes = static_cast<int16_t>(settingNumber(values[MINUTES]));
  if (values[MAX_DAILY][0]) settings.maxDailyTimeCredit = static_cast<int16_t>(settingNumber(values[MAX_DAILY]));
}
