-- The desk login of the account database: what every desk signs in to the account server
-- with, and nothing more than the program's statements need.
--
-- For the site's database administrator. Create the login first, with a password of the site's
-- own (it is compiled into the desk builds as ACCT_ACCOUNT_DB_PASSWORD), from the addresses the
-- desks come from, then run account-change.sql and this file as an administrator on the account
-- server:
--
--   CREATE USER 'csdesk'@'%' IDENTIFIED BY '...';
--   mariadb -h ACCOUNT-SERVER -u root -p < scripts/sql/account-change.sql
--   mariadb -h ACCOUNT-SERVER -u root -p < scripts/sql/desk-grants.sql
--
-- A login of another name or host: change 'csdesk'@'%' below alike. A read replica receives
-- the login and its grants through replication. The sandbox (scripts/sandbox-db) makes its desk
-- login with exactly this file. A site that cannot install account-change.sql builds its desks
-- with ACCT_ACCOUNT_CHANGE=statements and runs desk-grants-statements.sql after this file.
--
-- What a desk may do, statement by statement:
--   searches, a row read back, the history        SELECT on the tables
--   block and unblock with the administrator log  EXECUTE of app_admin.cs_change_account, whose
--                                                 answer it reads from cs_change_token
--   the check that a read replica has caught up   @@gtid_binlog_pos and MASTER_GTID_WAIT: no right
--   stopping its own statement, ending its own old session   nothing: a login may KILL its own
--                                                             sessions and list them
-- It may not change app_active or write a log row itself, and it may not read the binary log
-- (no REPLICATION CLIENT or BINLOG MONITOR: the binary log holds every login's password and
-- every member row). No FILE, PROCESS, SUPER or GRANT right, nothing on the mysql schema or the
-- member database, and no connection without TLS.
--
-- The desks together may hold at most 200 connections to a server: each desk holds one to the
-- account server (and one to its read replica where it has one), and while it opens a new link
-- after a lost one the server may keep the old session a little longer; 200 is two for each of
-- 100 desks. The server's max_connections must be above that (the sandbox's is 300), so that a
-- stolen desk login cannot take the server's last connections from its administrators. For more
-- desks raise both: two connections a desk, and max_connections 100 above.

GRANT SELECT ON app_admin.app TO 'csdesk'@'%';
GRANT SELECT ON app_admin.app_user TO 'csdesk'@'%';
GRANT SELECT ON app_admin.app_priv TO 'csdesk'@'%';
GRANT SELECT ON app_admin.cs_admin_log TO 'csdesk'@'%';
GRANT SELECT ON app_admin.cs_change_token TO 'csdesk'@'%';
GRANT EXECUTE ON PROCEDURE app_admin.cs_change_account TO 'csdesk'@'%';
GRANT USAGE ON *.* TO 'csdesk'@'%' REQUIRE SSL WITH MAX_USER_CONNECTIONS 200;
