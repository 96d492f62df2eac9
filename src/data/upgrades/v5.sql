-- Version 4 to 5 of the file: nothing of the file changes (its counters already refuse a given key, and
-- its access codes are not in it); the version moves with the server's.
PRAGMA user_version = 5;
