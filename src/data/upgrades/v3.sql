-- Version 2 to 3 of the file. The file's rules and tables stay as they were: the server's step changed
-- who may write its queues' lengths and added its access codes' table, which the file keeps in the
-- programs' settings.
PRAGMA user_version = 3;
