// Settings file.
#include "poll/settings.h"

#include "poll/keyed_text_file.h"

namespace {

constexpr Settings INITIAL_SETTINGS = {{11, 12, 13, 14, 15}, 1, 0, 10, 1, 0, 30, 0};

// In the order the keys are looked up; the colour keys first, by ColorRole.
enum SettingKey { GIVE_TIME = COLOR_ROLES, PER_POLL, MINUTES, ALLOW_EDIT, TIME_FOR_EDIT, MAX_DAILY, USE_REAL_NAMES, KEY_COUNT };
static_assert(KEY_COUNT == SETTING_KEY_COUNT);
const char* const* const KEYS = SETTING_KEYS;

constexpr int VALUE_SIZE = SETTING_VALUE_MAX + 1;

// Y or y switches a flag on, N or n off; anything else (blank, "1", " Y")
// leaves it as it was.
void setFlag(int16_t& flag, const char* value) {
  if (value[0] == 'Y' || value[0] == 'y') flag = 1;
  if (value[0] == 'N' || value[0] == 'n') flag = 0;
}

// A count of minutes: an empty value keeps the current one, and a number
// outside 0..32767 is held at the nearer end rather than wrapped, so no
// setting can turn credit negative.
void setMinutes(int16_t& field, const char* value) {
  if (!value[0]) return;
  int32_t n = settingNumber(value);
  field = static_cast<int16_t>(n < 0 ? 0 : n > INT16_MAX ? INT16_MAX : n);
}

}  // namespace

const char* const SETTING_KEYS[SETTING_KEY_COUNT] = {
    "ColorNormal", "ColorIntro", "ColorSelect", "ColorQuestion", "ColorAnswer", "GiveTime",
    "PerPoll",     "Minutes",    "AllowEdit",   "TimeForEdit",   "MaxDailyTimeCredit", "UseRealNames"};

Settings settings = INITIAL_SETTINGS;

void resetSettings() { settings = INITIAL_SETTINGS; }

int32_t settingNumber(const char* value) {
  const char* p = value;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // A longer run of digits than 32 bits hold stays at the end of the range.
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if ((n = n * 10 + (*p - '0')) > INT32_MAX) n = int64_t{INT32_MAX} + 1;
  if (negative) n = -n;
  if (n > INT32_MAX) n = INT32_MAX;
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
  setFlag(settings.giveTime, values[GIVE_TIME]);
  setFlag(settings.perPoll, values[PER_POLL]);
  setFlag(settings.allowEdit, values[ALLOW_EDIT]);
  setFlag(settings.timeForEdit, values[TIME_FOR_EDIT]);
  setFlag(settings.useRealNames, values[USE_REAL_NAMES]);
  setMinutes(settings.minutes, values[MINUTES]);
  setMinutes(settings.maxDailyTimeCredit, values[MAX_DAILY]);
}
