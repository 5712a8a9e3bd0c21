// The headless backend arrives with the core it drives.
