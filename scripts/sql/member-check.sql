-- The member check of the sign-in, without a login that can read the members' passwords.
--
-- For the member server's database administrator (MariaDB 10.4 or later). The web site's table
-- webhost.member stays as it is. In a schema of its own, member_check, this file makes:
--   desk_ids         the member IDs that may sign in at a desk (the administrator fills it)
--   desk_member_name(ID, password)   the name the desk shows (empty when the member has none),
--                    for a right ID and password of one of those IDs; NULL for anything else. It runs with the rights of
--                    'member_check'@'localhost', a login nobody can sign in with, which may read
--                    the four columns of member the check needs and keep the tables below.
--   failures         the failed checks of each desk ID in the current while (desks cannot read it)
--   lockouts         one row for each time an ID was locked out: the ID, when, until when, and the
--                    login and address the server knew the caller by (USER()). Read it here.
-- and the desks' member login, which may execute that function and nothing else.
--
-- The check compares the password byte for byte (letter case and trailing blanks count) and the
-- ID as the member table compares it. After 5 failed checks of one ID within 15 minutes the ID is
-- locked out for 15 minutes: the function answers NULL for it, even for the right password, and
-- a row goes to lockouts. A right password clears the ID's failures. To let an operator in
-- before the 15 minutes have passed:
--   DELETE FROM member_check.failures WHERE Mid = '...';
--
-- failures and lockouts are MyISAM tables, which keep no transactions: a failure counts from the
-- moment it is written, so a caller that rolls back its transaction, fails its statement on
-- purpose or has it killed takes none of its failures back, and every call within one statement
-- (a recursive query calling the function a hundred thousand times) sees the failures of the
-- calls before it. Calls from several connections take their turns on the table.
--
-- The binary log: the function writes, and MariaDB creates a writing function while the binary
-- log is on only when it is declared DETERMINISTIC (or when the administrator sets the global
-- log_bin_trust_function_creators = 1, which this file does not need). So it is declared
-- DETERMINISTIC, although its answer depends on the failures before it; all the server may do
-- with that is to evaluate a call with the same arguments once within a statement, which counts
-- a guess once instead of twice and gives nothing more away. Creating it with the binary log on
-- needs an administrator with SUPER, as root has. The server must log rows (binlog_format ROW, or
-- MIXED, its default, where a statement calling this function is logged as rows because the
-- function asks for USER()): logged as a statement the call would carry the typed password into
-- the binary log, so under binlog_format STATEMENT the function answers NULL and writes nothing.
-- MyISAM tables are not replicated by a Galera cluster: on a cluster each node counts its own
-- failures.
--
-- Create the desks' member login first, with a password of the site's own (compiled into the
-- desk builds as ACCT_MEMBER_DB_PASSWORD, with ACCT_MEMBER_CHECK=function), then run this file
-- as an administrator on the member server:
--
--   CREATE USER 'csdesk_member'@'%' IDENTIFIED BY '...';
--   mariadb -h MEMBER-SERVER -u root -p < scripts/sql/member-check.sql
--   INSERT INTO member_check.desk_ids (Mid) VALUES ('...');   -- each operator's member ID
--
-- Running it again keeps desk_ids, the failures and the lockout rows. The sandbox
-- (scripts/sandbox-db) runs exactly this file.

CREATE DATABASE IF NOT EXISTS member_check DEFAULT CHARACTER SET utf8mb4;

CREATE TABLE IF NOT EXISTS member_check.desk_ids (
  Mid VARCHAR(50) NOT NULL PRIMARY KEY
) DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS member_check.failures (
  Mid          VARCHAR(50) NOT NULL PRIMARY KEY,  -- as desk_ids holds it
  failures     INT UNSIGNED NOT NULL,             -- failed checks since first_at
  first_at     DATETIME(6) NOT NULL,              -- the first failure of the while
  locked_until DATETIME(6) NULL                   -- locked out until then
) ENGINE = MyISAM DEFAULT CHARSET = utf8mb4;

CREATE TABLE IF NOT EXISTS member_check.lockouts (
  Mid          VARCHAR(50) NOT NULL,
  locked_at    DATETIME(6) NOT NULL,
  locked_until DATETIME(6) NOT NULL,
  caller       VARCHAR(400) NOT NULL,             -- USER(): the login and the address it came from
  KEY (Mid, locked_at)
) ENGINE = MyISAM DEFAULT CHARSET = utf8mb4;

CREATE USER IF NOT EXISTS 'member_check'@'localhost' ACCOUNT LOCK;
GRANT SELECT (Mid, Mpassword, Mcompany, Mname) ON webhost.member TO 'member_check'@'localhost';
GRANT SELECT ON member_check.desk_ids TO 'member_check'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE ON member_check.failures TO 'member_check'@'localhost';
GRANT INSERT ON member_check.lockouts TO 'member_check'@'localhost';

DROP FUNCTION IF EXISTS member_check.desk_member_name;
DELIMITER //
CREATE DEFINER = 'member_check'@'localhost' FUNCTION member_check.desk_member_name(
  member_id VARCHAR(255) CHARSET utf8mb4, member_password VARCHAR(255) CHARSET utf8mb4)
  RETURNS VARCHAR(100) CHARSET utf8mb4
  MODIFIES SQL DATA DETERMINISTIC SQL SECURITY DEFINER
BEGIN
  -- The failures an ID may have within the while before it is locked out for the while.
  DECLARE failure_limit INT UNSIGNED DEFAULT 5;
  DECLARE while_minutes INT UNSIGNED DEFAULT 15;
  DECLARE desk_id VARCHAR(50) CHARSET utf8mb4;
  DECLARE shown VARCHAR(100) CHARSET utf8mb4;
  DECLARE failed INT UNSIGNED;
  DECLARE since DATETIME(6);
  DECLARE locked DATETIME(6);
  DECLARE now_at DATETIME(6) DEFAULT NOW(6);
  -- An ID without failures has no row: its values stay NULL.
  DECLARE CONTINUE HANDLER FOR NOT FOUND BEGIN END;

  IF @@log_bin AND @@session.binlog_format = 'STATEMENT' THEN
    RETURN NULL;
  END IF;
  -- The parameters are longer than any ID or password the tables hold, so a longer text cut
  -- down to them still matches nothing.
  SET desk_id = (SELECT d.Mid FROM member_check.desk_ids d WHERE d.Mid = member_id);
  IF desk_id IS NULL THEN
    RETURN NULL;
  END IF;
  SELECT f.failures, f.first_at, f.locked_until INTO failed, since, locked
    FROM member_check.failures f WHERE f.Mid = desk_id;
  IF locked > now_at THEN
    RETURN NULL;
  END IF;

  -- Both passwords as the bytes of one character set, whatever the column's: no collation,
  -- so letter case and trailing blanks count.
  SET shown = (SELECT IFNULL(IF(m.Mcompany IS NULL OR m.Mcompany = '', m.Mname, m.Mcompany), '')
                 FROM webhost.member m
                 WHERE m.Mid = member_id
                   AND CAST(CONVERT(m.Mpassword USING utf8mb4) AS BINARY) = CAST(member_password AS BINARY)
                 LIMIT 1);
  IF shown IS NOT NULL THEN
    DELETE FROM member_check.failures WHERE Mid = desk_id;
    RETURN shown;
  END IF;

  IF since IS NULL OR since <= now_at - INTERVAL while_minutes MINUTE THEN
    SET failed = 1, since = now_at;
  ELSE
    SET failed = failed + 1;
  END IF;
  SET locked = NULL;
  IF failed >= failure_limit THEN
    SET locked = now_at + INTERVAL while_minutes MINUTE;
    INSERT INTO member_check.lockouts (Mid, locked_at, locked_until, caller)
      VALUES (desk_id, now_at, locked, USER());
  END IF;
  INSERT INTO member_check.failures (Mid, failures, first_at, locked_until)
    VALUES (desk_id, failed, since, locked)
    ON DUPLICATE KEY UPDATE failures = VALUES(failures), first_at = VALUES(first_at),
                            locked_until = VALUES(locked_until);
  RETURN NULL;
END//
DELIMITER ;

-- The server runs a definer's function only for a definer who may run it.
GRANT EXECUTE ON FUNCTION member_check.desk_member_name TO 'member_check'@'localhost';
GRANT EXECUTE ON FUNCTION member_check.desk_member_name TO 'csdesk_member'@'%' REQUIRE SSL;
