// libFuzzer target: arbitrary bytes from a telnet connection into the filter,
// in both modes, cut into reads where the first byte says. Invariants:
// - the caller's data is never longer than what was read, and the answers
//   owed are never longer either (a command of three bytes gets at most one
//   answer of three), so no input makes the door send more than it got;
// - what the door sends, escaped by the Endpoint, reads back through a fresh
//   Endpoint filter as exactly what was sent (the CR rules aside: the text
//   sent has no CR), with no answer owed.
#include <string>

#include "pc/telnet.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  const uint8_t* in = data + 1;
  const size_t n = size - 1;
  for (TelnetFilter::Mode mode : {TelnetFilter::Mode::HostNegotiated, TelnetFilter::Mode::Endpoint}) {
    TelnetFilter filter(mode);
    std::string got, reply;
    for (size_t at = 0; at < n; at += piece) {
      size_t len = n - at < piece ? n - at : piece;
      filter.receive(in + at, len, got, reply);
    }
    fuzzCheck(got.size() <= n, "no more data than was read");
    fuzzCheck(reply.size() <= n, "no more answers than was read");
  }

  std::string text;
  for (size_t i = 0; i < n; ++i)
    if (in[i] != '\r') text += static_cast<char>(in[i]);
  TelnetFilter sender(TelnetFilter::Mode::Endpoint), receiver(TelnetFilter::Mode::Endpoint);
  std::string escaped, back, reply;
  sender.send(reinterpret_cast<const uint8_t*>(text.data()), text.size(), escaped);
  for (size_t at = 0; at < escaped.size(); at += piece) {
    size_t len = escaped.size() - at < piece ? escaped.size() - at : piece;
    receiver.receive(reinterpret_cast<const uint8_t*>(escaped.data()) + at, len, back, reply);
  }
  fuzzCheck(back == text, "escaped output reads back as sent");
  fuzzCheck(reply.empty(), "escaped output owes no answer");
  return 0;
}
