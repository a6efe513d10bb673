// What a caller without ANSI saw, screen by screen: the bytes received are
// split at each form feed (the door's clear screen for such callers) and each
// piece is rendered as text the way a terminal program would show it.
#pragma once

#include <string>
#include <vector>

// Every screen in order; the text before the first form feed is screen 0.
std::vector<std::string> callerPages(const std::string& bytes);
