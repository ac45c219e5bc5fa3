// Placeholder until the new-mystery generator lands.
