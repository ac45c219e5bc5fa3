// Placeholder until the set-up form lands.
