-- For a site whose account server cannot take account-change.sql: the desks then block and
-- unblock with their own two statements (an UPDATE of app_active and the log row's INSERT, in
-- one transaction where the tables keep them), built with ACCT_ACCOUNT_CHANGE=statements.
--
-- Run after desk-grants.sql, as an administrator on the account server:
--
--   mariadb -h ACCOUNT-SERVER -u root -p < scripts/sql/desk-grants-statements.sql
--
-- With these rights a desk login can change any account's app_active without a log row, and
-- write log rows naming any desk: the server no longer keeps the audit. Prefer
-- account-change.sql wherever the server takes stored procedures.

GRANT UPDATE (app_active) ON app_admin.app_priv TO 'csdesk'@'%';
GRANT INSERT (loghost, logip, user_id, logtype, bigo, app_id) ON app_admin.cs_admin_log TO 'csdesk'@'%';
