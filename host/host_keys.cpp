// Host key decoding. See host_keys.h.
#include "host/host_keys.h"

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint16_t BIOS_TAB = 0x0F09;
constexpr uint16_t BIOS_F11 = 0x8500, BIOS_F12 = 0x8600;

// `bytes` is what the terminal sends, `key` the BIOS word it becomes: scan code high, character
// low, zero for keys without a character.
struct Sequence {
  const char* bytes;
  uint16_t key;
};

// What xterm, tmux/screen, rxvt and the Linux console send, in either
// cursor-key mode.
const Sequence BUILT_IN[] = {
    {"\x1bOP", 0x3B00},    {"\x1bOQ", 0x3C00},    {"\x1bOR", 0x3D00},    {"\x1bOS", 0x3E00},
    {"\x1b[11~", 0x3B00},  {"\x1b[12~", 0x3C00},  {"\x1b[13~", 0x3D00},  {"\x1b[14~", 0x3E00},
    {"\x1b[[A", 0x3B00},   {"\x1b[[B", 0x3C00},   {"\x1b[[C", 0x3D00},   {"\x1b[[D", 0x3E00},
    {"\x1b[[E", 0x3F00},   {"\x1b[15~", 0x3F00},  {"\x1b[17~", 0x4000},  {"\x1b[18~", 0x4100},
    {"\x1b[19~", 0x4200},  {"\x1b[20~", 0x4300},  {"\x1b[21~", 0x4400},  {"\x1b[23~", BIOS_F11},
    {"\x1b[24~", BIOS_F12},
    {"\x1b[A", BIOS_UP},   {"\x1b[B", BIOS_DOWN}, {"\x1b[C", BIOS_RIGHT}, {"\x1b[D", BIOS_LEFT},
    {"\x1bOA", BIOS_UP},   {"\x1bOB", BIOS_DOWN}, {"\x1bOC", BIOS_RIGHT}, {"\x1bOD", BIOS_LEFT},
    {"\x1b[H", BIOS_HOME}, {"\x1bOH", BIOS_HOME}, {"\x1b[1~", BIOS_HOME}, {"\x1b[7~", BIOS_HOME},
    {"\x1b[F", BIOS_END},  {"\x1bOF", BIOS_END},  {"\x1b[4~", BIOS_END},  {"\x1b[8~", BIOS_END},
    {"\x1b[2~", BIOS_INS}, {"\x1b[3~", BIOS_DEL}, {"\x1b[5~", BIOS_PGUP}, {"\x1b[6~", BIOS_PGDN},
    {"\x1bOM", BIOS_ENTER},
};

bool isLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of a UTF-8 character from its lead byte; 0 for a byte that
// cannot lead one.
size_t utf8Length(uint8_t lead) {
  // C0h and C1h could only start overlong forms, and leads above F4h would pass U+10FFFF, so
  // neither counts as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

uint16_t ordinaryKey(uint8_t c) {
  switch (c) {
    case '\r':
    case '\n':
      return BIOS_ENTER;
    case 0x7F:
    case 0x08:
      return BIOS_BACKSPACE;
    case '\t':
      return BIOS_TAB;
    case ESC:
      return BIOS_ESC;
    default:
      // Plain characters carry no scan code: 'a' becomes 0061h.
      return c;
  }
}

}  // namespace

void HostKeyDecoder::addSequence(const std::string& bytes, uint16_t key) {
  // A bare ESC must not be listed: it would match at the front of every escape, and ESC a would
  // come out as Esc and 'a' instead of Alt-a.
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != ESC) return;
  sequences_.emplace_back(bytes, key);
}

void HostKeyDecoder::feed(const uint8_t* bytes, size_t count) {
  // Bytes pile up until `next` takes them, so a sequence split over several reads is still
  // recognised.
  pending_.append(reinterpret_cast<const char*>(bytes), count);
}

// An escape at the front of pending_: a known sequence, the start of one, an
// Alt-letter, an unknown CSI or SS3 sequence (dropped), or a lone Esc.
HostKeyDecoder::Match HostKeyDecoder::escape(size_t& length, uint16_t& key, bool timedOut) const {
  const std::string& p = pending_;
  bool partial = false;
  size_t best = 0;
  auto consider = [&](const std::string& s, uint16_t k) {
    if (p.size() >= s.size()) {
      // The longest match wins. Among equal ones the first seen stays, and as `sequences_` is
      // tried first, the terminal's own description overrides the built-in table.
      if (p.compare(0, s.size(), s) == 0 && s.size() > best) {
        best = s.size();
        key = k;
      }
    } else if (s.compare(0, p.size(), p) == 0) {
      // All that has arrived is the beginning of a longer known sequence.
      partial = true;
    }
  };
  for (const auto& [s, k] : sequences_) consider(s, k);
  for (const Sequence& s : BUILT_IN) consider(s.bytes, s.key);
  // This comes before the test of `best`, because a short match may still grow into a longer one.
  // After the wait the short match is taken.
  if (partial && !timedOut) return Match::Partial;
  if (best) {
    length = best;
    return Match::Key;
  }
  if (p.size() == 1) {
    if (!timedOut) return Match::Partial;
    length = 1;
    key = BIOS_ESC;
    return Match::Key;
  }
  const auto second = static_cast<uint8_t>(p[1]);
  if (second == '[' || second == 'O') {
    // CSI: parameters and intermediates up to a final byte 40h-7Eh; SS3: one byte.
    size_t i = 2;
    if (second == '[')
      while (i < p.size() && static_cast<uint8_t>(p[i]) >= 0x20 && static_cast<uint8_t>(p[i]) <= 0x3F) ++i;
    // For ESC [ 15;5~ the scan stops at index 6, the '~', and all seven bytes go. Dropping fewer
    // would type the remainder into the door.
    if (i < p.size() && static_cast<uint8_t>(p[i]) >= 0x40 && static_cast<uint8_t>(p[i]) <= 0x7E) {
      length = i + 1;
      return Match::Dropped;
    }
    if (!timedOut && i == p.size()) return Match::Partial;
    // Alt-[ or Alt-O pressed alone: ESC then the key.
    if (second == 'O') {
      // Only two bytes are taken, so a byte after them that cannot end an SS3 sequence is decoded
      // on its own next time.
      length = 2;
      key = altKey('O');
      return Match::Key;
    }
  }
  if (isLetter(second)) {
    length = 2;
    key = altKey(static_cast<char>(second));
    return Match::Key;
  }
  // Only the ESC is used up; what follows stays pending. ESC 1 gives Esc and then '1', and ESC [
  // left alone past the wait gives Esc and then '['.
  length = 1;
  key = BIOS_ESC;
  return Match::Key;
}

HostKeyDecoder::Match HostKeyDecoder::character(size_t& length, uint16_t& key, bool timedOut) const {
  const auto lead = static_cast<uint8_t>(pending_[0]);
  if (lead < 0x80) {
    length = 1;
    key = ordinaryKey(lead);
    return Match::Key;
  }
  // UTF-8 is tried before the meta bit, since E1h may be either Alt-a or the lead of a three-byte
  // character.
  if (utf8_) {
    size_t n = utf8Length(lead);
    bool valid = n > 0;
    // Only bytes that have arrived are checked, so a wrong continuation byte ends the wait at
    // once.
    size_t have = pending_.size() < n ? pending_.size() : n;
    for (size_t i = 1; valid && i < have; ++i) valid = (static_cast<uint8_t>(pending_[i]) & 0xC0) == 0x80;
    if (valid && pending_.size() < n && !timedOut) return Match::Partial;
    if (valid && pending_.size() >= n) {
      // The mask keeps the lead's payload bits: 1Fh, 0Fh or 07h for two, three or four bytes. C3h
      // A9h gives 3, then 3 * 64 + 29h = E9h.
      char32_t code = lead & (0x7F >> n);
      for (size_t i = 1; i < n; ++i) code = (code << 6) | (static_cast<uint8_t>(pending_[i]) & 0x3F);
      length = n;
      uint8_t b = unicodeToCp437(code);
      // `length` already covers the whole character, so none of its bytes is left to be misread as
      // a meta letter.
      if (!b) return Match::Dropped;
      key = b;
      return Match::Key;
    }
  }
  length = 1;
  // The meta bit: Alt plus the letter underneath.
  if (isLetter(lead & 0x7F)) {
    key = altKey(static_cast<char>(lead & 0x7F));
    return Match::Key;
  }
  // Only the stray byte goes; decoding resumes at the one after it.
  if (utf8_) return Match::Dropped;
  // A terminal in an 8-bit character set: Latin-1 is the likeliest.
  uint8_t b = unicodeToCp437(lead);
  if (!b) return Match::Dropped;
  key = b;
  return Match::Key;
}

bool HostKeyDecoder::next(uint16_t& key, bool timedOut) {
  while (!pending_.empty()) {
    size_t length = 0;
    Match m = static_cast<uint8_t>(pending_[0]) == ESC ? escape(length, key, timedOut)
                                                       : character(length, key, timedOut);
    // Nothing is erased here, so the same bytes are tried again when more arrive or the wait is
    // over.
    if (m == Match::Partial) return false;
    // Each result other than Partial must set `length` to at least 1, or this loop would never
    // end.
    pending_.erase(0, length);
    // A dropped sequence falls through to the next one, so false means that nothing complete is
    // left, not that something was discarded.
    if (m == Match::Key) return true;
  }
  return false;
}
