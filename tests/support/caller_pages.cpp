// Caller screens split at form feeds.
#include "tests/support/caller_pages.h"

#include "sim/sim_pc.h"

// Pages number one more than the form feeds: "A\fB" gives two, and empty input or a trailing form
// feed still adds a page rendered from no bytes.
std::vector<std::string> callerPages(const std::string& bytes) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (;;) {
    size_t end = bytes.find('\f', start);
    CallerScreen screen;
    screen.feed(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
    pages.push_back(screen.text());
    if (end == std::string::npos) return pages;
    start = end + 1;
  }
}
