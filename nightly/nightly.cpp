// Placeholder until the nightly cycle lands.
