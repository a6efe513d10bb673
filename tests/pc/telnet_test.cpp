// Telnet filter: the byte sequences real clients send on connect and while
// typing, split at every byte, and the answers each mode owes the peer.
#include <gtest/gtest.h>

#include <string>

#include "pc/telnet.h"

namespace {

using namespace telnet;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

struct Result {
  std::string data;
  std::string reply;
};

// Feeds `in` to a fresh filter in pieces of `piece` bytes (0: all at once).
Result feed(TelnetFilter& f, const std::string& in, size_t piece = 0) {
  Result r;
  if (piece == 0) piece = in.size() ? in.size() : 1;
  for (size_t at = 0; at < in.size(); at += piece) {
    const size_t n = in.size() - at < piece ? in.size() - at : piece;
    f.receive(reinterpret_cast<const uint8_t*>(in.data() + at), n, r.data, r.reply);
  }
  return r;
}

// Data filtering is the same in both modes, and the same however the bytes
// are split across reads.
TEST(TelnetFilter, stripsCommandsWhateverTheSplit) {
  struct Case {
    const char* what;
    std::string in;
    std::string data;
  };
  const Case cases[] = {
      {"plain keys", "A1\x1b", "A1\x1b"},
      {"IAC IAC is one 0xFF", bytes({'a', IAC, IAC, 'b'}), bytes({'a', 0xFF, 'b'})},
      {"CR NUL", bytes({'1', '\r', 0, '2'}), "1\r2"},
      {"CR LF", "1\r\n2", "1\r2"},
      {"CR CR LF", "\r\r\n", "\r\r"},
      {"lone LF kept", "\n", "\n"},
      {"CR then a command then LF", bytes({'\r', IAC, 241, '\n'}), "\r\n"},
      {"negotiation storm", bytes({IAC, DO, 24, IAC, DO, 32, IAC, WILL, 31, IAC, DO, 1, IAC, WILL, 3, 'x'}), "x"},
      {"NAWS subnegotiation with an escaped 255",
       bytes({IAC, SB, 31, 0, 80, 0, IAC, IAC, IAC, SE, 'y'}), "y"},
      {"TERMINAL-TYPE subnegotiation", bytes({IAC, SB, 24, 0, 'A', 'N', 'S', 'I', IAC, SE, 'z'}), "z"},
      {"two-byte commands dropped", bytes({IAC, 241, IAC, 249, IAC, 246, 'q'}), "q"},
      {"8-bit data", bytes({0xB3, 0xC4, 0x80}), bytes({0xB3, 0xC4, 0x80})},
  };
  for (TelnetFilter::Mode mode : {TelnetFilter::Mode::HostNegotiated, TelnetFilter::Mode::Endpoint}) {
    for (const Case& c : cases) {
      for (size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{3}}) {
        SCOPED_TRACE(testing::Message() << c.what << ", pieces of " << piece << ", mode "
                                        << static_cast<int>(mode));
        TelnetFilter f(mode);
        EXPECT_EQ(feed(f, c.in, piece).data, c.data);
      }
    }
  }
}

// A host that negotiated already: the door says nothing first, refuses every
// request once, and never doubles 0xFF (the host escapes the output itself).
TEST(TelnetFilter, hostNegotiatedRefusesOnceAndSendsNothingOfItsOwn) {
  TelnetFilter f(TelnetFilter::Mode::HostNegotiated);
  EXPECT_EQ(f.greeting(), "");
  Result r = feed(f, bytes({IAC, DO, OPT_ECHO, IAC, WILL, 31, IAC, DO, OPT_ECHO, IAC, WILL, 31, IAC, WONT, 31}));
  EXPECT_EQ(r.reply, bytes({IAC, WONT, OPT_ECHO, IAC, DONT, 31}));
  EXPECT_FALSE(f.enabled(OPT_ECHO, true));
  std::string out;
  const uint8_t screen[] = {'a', 0xFF, 'b'};
  f.send(screen, sizeof screen, out);
  EXPECT_EQ(out, bytes({'a', 0xFF, 'b'}));
}

// The door as the telnet server: offers ECHO and SGA, takes the client's
// acknowledgements silently, agrees to BINARY both ways, refuses the rest once.
TEST(TelnetFilter, endpointNegotiatesCharacterMode) {
  TelnetFilter f(TelnetFilter::Mode::Endpoint);
  EXPECT_EQ(f.greeting(), bytes({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA}));
  // What a Linux telnet client answers and asks for on connect.
  Result r = feed(f, bytes({IAC, DO, OPT_ECHO, IAC, DO, OPT_SGA, IAC, WILL, 24, IAC, WILL, 31, IAC, WILL, 32,
                            IAC, WILL, 39, IAC, DO, 5, IAC, WILL, OPT_SGA}),
                  1);
  EXPECT_EQ(r.reply, bytes({IAC, DONT, 24, IAC, DONT, 31, IAC, DONT, 32, IAC, DONT, 39, IAC, WONT, 5, IAC, DO,
                            OPT_SGA}));
  EXPECT_TRUE(f.enabled(OPT_ECHO, true));
  EXPECT_TRUE(f.enabled(OPT_SGA, true));
  EXPECT_TRUE(f.enabled(OPT_SGA, false));
  // BINARY both ways, each answered once.
  r = feed(f, bytes({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY}));
  EXPECT_EQ(r.reply, bytes({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY}));
  // A peer repeating a refused request, or switching an option off twice,
  // gets no more answers: no loop.
  r = feed(f, bytes({IAC, WILL, 24, IAC, WILL, 24, IAC, DONT, OPT_ECHO, IAC, DONT, OPT_ECHO}));
  EXPECT_EQ(r.reply, bytes({IAC, WONT, OPT_ECHO}));
  EXPECT_FALSE(f.enabled(OPT_ECHO, true));
  std::string out;
  const uint8_t screen[] = {0xFF, 'x', 0xFF};
  f.send(screen, sizeof screen, out);
  EXPECT_EQ(out, bytes({0xFF, 0xFF, 'x', 0xFF, 0xFF}));
}

}  // namespace
