// Simulated PC for the tests; filled in with the virtual clock and scripted keys.
