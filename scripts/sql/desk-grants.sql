-- The desk login of the account database: what every desk signs in to the account server
-- with, and nothing more than the program's statements need.
--
-- For the site's database administrator. Create the login first, with a password of the site's
-- own (it is compiled into the desk builds as ACCT_ACCOUNT_DB_PASSWORD), from the addresses the
-- desks come from, then run this file as an administrator on the account server:
--
--   CREATE USER 'csdesk'@'%' IDENTIFIED BY '...';
--   mariadb -h ACCOUNT-SERVER -u root -p < scripts/sql/desk-grants.sql
--
-- A login of another name or host: change 'csdesk'@'%' below alike. A read replica receives
-- the login and its grants through replication. The sandbox (scripts/sandbox-db) makes its desk
-- login with exactly this file.
--
-- What a desk may do, statement by statement:
--   searches, a row read back, the history, the settling of a lost answer   SELECT on the tables
--   block and unblock                                       UPDATE of app_active, no other column
--   the administrator log row                   INSERT of its six columns, never UPDATE or DELETE
--   the check that a read replica has caught up         SHOW MASTER STATUS: REPLICATION CLIENT
--   stopping its own statement, ending its own old session   nothing: a login may KILL its own
--                                                             sessions and list them
-- No FILE, PROCESS, SUPER or GRANT right, nothing on the mysql schema or the member database,
-- and no connection without TLS.

GRANT SELECT ON app_admin.app TO 'csdesk'@'%';
GRANT SELECT ON app_admin.app_user TO 'csdesk'@'%';
GRANT SELECT, UPDATE (app_active) ON app_admin.app_priv TO 'csdesk'@'%';
GRANT SELECT, INSERT (loghost, logip, user_id, logtype, bigo, app_id) ON app_admin.cs_admin_log TO 'csdesk'@'%';
GRANT REPLICATION CLIENT ON *.* TO 'csdesk'@'%' REQUIRE SSL;
