// Telnet on a caller's connection, for the lines of the host.
//
// Two ways a door meets telnet:
// - HostNegotiated: the BBS already negotiated with the client before the
//   door started (and, on some hosts, escapes the door's output itself). The
//   door strips whatever telnet commands still arrive, refuses every request
//   from the peer, sends no negotiation of its own and does not double 0xFF.
// - Endpoint: the door is the telnet server (a connection handed straight
//   from a listener). It offers WILL ECHO and WILL SUPPRESS-GO-AHEAD so that a
//   plain client goes to character mode, agrees to BINARY both ways, refuses
//   everything else, strips commands and doubles 0xFF on output.
//
// Input rules, both modes: a whole IAC sequence is removed (two-byte commands,
// WILL/WONT/DO/DONT with their option, subnegotiations IAC SB ... IAC SE
// skipped whole); IAC IAC is one 0xFF data byte; CR NUL and CR LF become CR.
// A sequence split across reads is carried over in the filter's state.
//
// Never a negotiation loop: a reply is sent only when an option's state
// changes, and a refused request is refused once per option and direction,
// however often the peer repeats it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace telnet {

constexpr uint8_t IAC = 255;
constexpr uint8_t DONT = 254;
constexpr uint8_t DO = 253;
constexpr uint8_t WONT = 252;
constexpr uint8_t WILL = 251;
constexpr uint8_t SB = 250;
constexpr uint8_t SE = 240;

constexpr uint8_t OPT_BINARY = 0;
constexpr uint8_t OPT_ECHO = 1;
constexpr uint8_t OPT_SGA = 3;

}  // namespace telnet

class TelnetFilter {
 public:
  enum class Mode : uint8_t { HostNegotiated, Endpoint };

  explicit TelnetFilter(Mode mode);

  // What the door sends when the connection starts: the Endpoint offers,
  // nothing for HostNegotiated.
  std::string greeting();

  // Filters `n` received bytes: the caller's data is appended to `data`, the
  // answers owed to the peer to `reply` (send them ahead of other output).
  void receive(const uint8_t* in, size_t n, std::string& data, std::string& reply);

  // Appends `n` bytes of door output to `out`, escaped as the mode requires.
  void send(const uint8_t* in, size_t n, std::string& out) const;

  // Whether an option is on, ours (`local`) or the peer's.
  bool enabled(uint8_t option, bool local) const;

 private:
  enum class State : uint8_t { Data, Cr, Iac, Verb, Sub, SubIac };

  void negotiate(uint8_t verb, uint8_t option, std::string& reply);
  bool accepts(uint8_t option, bool local) const;

  Mode mode_;
  State state_ = State::Data;
  uint8_t verb_ = 0;
  bool local_[256] = {};     // our side's options on
  bool remote_[256] = {};    // the peer's options on
  bool refusedLocal_[256] = {};
  bool refusedRemote_[256] = {};
};
