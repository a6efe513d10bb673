// Telnet command filter and option negotiation for the host's lines.
#include "pc/telnet.h"

using namespace telnet;

TelnetFilter::TelnetFilter(Mode mode) : mode_(mode) {}

std::string TelnetFilter::greeting() {
  std::string out;
  if (mode_ != Mode::Endpoint) return out;
  for (uint8_t option : {OPT_ECHO, OPT_SGA}) {
    local_[option] = true;
    out += static_cast<char>(IAC);
    out += static_cast<char>(WILL);
    out += static_cast<char>(option);
  }
  return out;
}

bool TelnetFilter::enabled(uint8_t option, bool local) const { return local ? local_[option] : remote_[option]; }

// The Endpoint echoes and suppresses go-ahead itself and takes 8-bit data
// both ways; the peer may also suppress go-ahead. Nothing else is agreed to.
bool TelnetFilter::accepts(uint8_t option, bool local) const {
  if (mode_ != Mode::Endpoint) return false;
  if (local) return option == OPT_ECHO || option == OPT_SGA || option == OPT_BINARY;
  return option == OPT_SGA || option == OPT_BINARY;
}

void TelnetFilter::negotiate(uint8_t verb, uint8_t option, std::string& reply) {
  const bool local = verb == DO || verb == DONT;  // DO/DONT ask about our side
  const bool wantOn = verb == DO || verb == WILL;
  bool* on = local ? local_ : remote_;
  bool* refused = local ? refusedLocal_ : refusedRemote_;
  uint8_t answer = 0;
  if (wantOn) {
    if (on[option]) return;  // already agreed: an acknowledgement, no answer
    if (accepts(option, local)) {
      on[option] = true;
      answer = local ? WILL : DO;
    } else {
      if (refused[option]) return;
      refused[option] = true;
      answer = local ? WONT : DONT;
    }
  } else {
    if (!on[option]) return;  // already off: nothing changes, nothing said
    on[option] = false;
    answer = local ? WONT : DONT;
  }
  reply += static_cast<char>(IAC);
  reply += static_cast<char>(answer);
  reply += static_cast<char>(option);
}

void TelnetFilter::receive(const uint8_t* in, size_t n, std::string& data, std::string& reply) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    switch (state_) {
      case State::Cr:
        state_ = State::Data;
        if (b == 0 || b == '\n') break;  // CR NUL and CR LF are one CR
        [[fallthrough]];
      case State::Data:
        if (b == IAC) {
          state_ = State::Iac;
        } else {
          data += static_cast<char>(b);
          if (b == '\r') state_ = State::Cr;
        }
        break;
      case State::Iac:
        if (b == IAC) {
          data += static_cast<char>(IAC);
          state_ = State::Data;
        } else if (b == WILL || b == WONT || b == DO || b == DONT) {
          verb_ = b;
          state_ = State::Verb;
        } else if (b == SB) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, GA, AYT, ...: dropped
        }
        break;
      case State::Verb:
        negotiate(verb_, b, reply);
        state_ = State::Data;
        break;
      case State::Sub:
        if (b == IAC) state_ = State::SubIac;
        break;
      case State::SubIac:
        // IAC SE ends it; IAC IAC is data inside it, skipped like the rest.
        state_ = b == SE ? State::Data : State::Sub;
        break;
    }
  }
}

void TelnetFilter::send(const uint8_t* in, size_t n, std::string& out) const {
  for (size_t i = 0; i < n; ++i) {
    out += static_cast<char>(in[i]);
    if (in[i] == IAC && mode_ == Mode::Endpoint) out += static_cast<char>(IAC);
  }
}
