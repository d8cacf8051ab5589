// Fixture: a file outside every folder.
