// The PCBoard system file's layouts: the offsets the door reads and writes,
// named once for the reader, the session clock, the door exit, the sysop's
// toggles and the status line. Both layouts keep their 16-bit values
// little-endian (pc/little_endian.h).
//
// Both layouts start alike:
// | Offset | Width | Meaning                                                   |
// |--------|-------|-----------------------------------------------------------|
// | 0      | 2     | bit 0: displayOn   ("-1" on, " 0" off; the first byte     |
// | 2      | 2     | bit 0: printerOn    decides)                              |
// | 4      | 2     | bit 0: pageBellOn                                         |
// | 6      | 2     | bit 0: callerAlarmOn                                      |
// | 8      | 1     | sysop flag (blank, N or X), kept in the copy only         |
// | 9      | 20    | all blanks: the file is unusable (2)                      |
// | 114    | 1     | a colon: current layout; anything else: older layout      |
//
// Current layout:
// | Offset | Width | Meaning                                                   |
// |--------|-------|-----------------------------------------------------------|
// | 9      | 1     | bit 0: errorCorrected                                     |
// | 11     | 1     | graphics: "7" ansi off, else bit 0 (Y on, N off)          |
// | 13     | 5     | word: dteSpeed                                            |
// | 18     | 5     | word: connectSpeed                                        |
// | 23     | 2     | userRecordNumber                                          |
// | 25     | 15    | word: first name; empty: unusable (2)                     |
// | 56     | 5     | word: logonTime                                           |
// | 78     | 2     | creditMinutes (written back at exit)                      |
// | 84     | 25    | name: userName                                            |
// | 109    | 2     | minutesLeftAtStart, signed (written back by the clock)    |
// | 111    | 1     | node number, the byte's value in decimal                  |
// | 112    | 5     | word: eventTime                                           |
// | 117    | 2     | bit 0: eventActive                                        |
// | 119    | 2     | bit 0: eventSlide                                         |
// | 125    | 1     | comPort: the character minus "0"                          |
// | 128    | 1     | bit 0, ORed into ansiControl                              |
//
// Older layout (`pcboardOldLayout` on; no node, no DTE speed, no event):
// | Offset | Width | Meaning                                                   |
// |--------|-------|-----------------------------------------------------------|
// | 10     | 4     | word: connectSpeed; beginning with L: "Local", comPort 0; |
// |        |       | otherwise comPort 1                                       |
// | 14     | 25    | name: userName                                            |
// | 41     | 15    | word: first name; empty: unusable (2)                     |
// | 56     | 2     | graphics word: 37h ansi off, else bit 0                   |
// | 70     | 2     | userRecordNumber                                          |
// | 76     | 4     | seconds allowed, Microsoft Binary Format single (msbin.h);|
// |        |       | integer part / 60, truncated: minutesAllowed              |
// | 84     | 5     | word: logonTime                                           |
// | 119    | 2     | creditMinutes (written back at exit)                      |
// | 125    | 1     | bit 0: errorCorrected                                     |
//
// "word" and "name" fields are read as door/drop_files.h describes.
#pragma once

#include <cstdint>

// Both layouts.
constexpr int PCB_DISPLAY = 0;        // the toggles: "-1" on, " 0" off
constexpr int PCB_PRINTER = 2;
constexpr int PCB_PAGE_BELL = 4;
constexpr int PCB_CALLER_ALARM = 6;
constexpr int PCB_SYSOP_FLAG = 8;
constexpr int PCB_BLANK_CHECK = 9;
constexpr int PCB_BLANK_CHECK_WIDTH = 20;
constexpr int PCB_LAYOUT_MARK = 114;
constexpr uint8_t PCB_CURRENT_LAYOUT_MARK = ':';  // the colon of the event time

// Current layout.
constexpr int PCB_ERROR_CORRECTED = 9;
constexpr int PCB_GRAPHICS = 11;
constexpr int PCB_DTE_SPEED = 13;
constexpr int PCB_CONNECT_SPEED = 18;
constexpr int PCB_USER_RECORD = 23;
constexpr int PCB_FIRST_NAME = 25;
constexpr int PCB_LOGON_TIME = 56;
constexpr int PCB_CREDIT = 78;
constexpr int PCB_USER_NAME = 84;
constexpr int PCB_MINUTES_LEFT = 109;
constexpr int PCB_NODE = 111;
constexpr int PCB_EVENT_TIME = 112;
constexpr int PCB_EVENT_ACTIVE = 117;
constexpr int PCB_EVENT_SLIDE = 119;
constexpr int PCB_COM_PORT = 125;
constexpr int PCB_ANSI_CONTROL = 128;

// Older layout.
constexpr int PCB_OLD_CONNECT_SPEED = 10;
constexpr int PCB_OLD_USER_NAME = 14;
constexpr int PCB_OLD_FIRST_NAME = 41;
constexpr int PCB_OLD_GRAPHICS = 56;
constexpr int PCB_OLD_USER_RECORD = 70;
constexpr int PCB_OLD_SECONDS_ALLOWED = 76;
constexpr int PCB_OLD_LOGON_TIME = 84;
constexpr int PCB_OLD_CREDIT = 119;
constexpr int PCB_OLD_ERROR_CORRECTED = 125;
