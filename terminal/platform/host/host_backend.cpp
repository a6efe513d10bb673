// Host backend of the emulated PC (Linux); filled in with the console and clock.
