// IDLE_PATH marks a function that a door waiting for a key runs at every
// tick: the wait itself, the tick's interrupt and handlers, the keyboard,
// line and time-limit checks of the wait loop. The compiler puts all such
// functions side by side in the program's text, so that a tick touches a
// few pages of code instead of one or two in every file it passes through.
// After each sleep of a tick those pages are cold, and on a virtual machine
// every page touched then costs a fraction of a microsecond: more than the
// code on it, and most of an idle door's CPU beyond the wait's own.
//
// Only functions that run at every idle tick belong here; a function run
// once per key or per screen gains nothing and dilutes the others.
#pragma once

#define IDLE_PATH [[gnu::hot]]
