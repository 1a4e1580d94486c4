-- The member check of the sign-in, without a login that can read the members' passwords.
--
-- For the member server's database administrator. The web site's table webhost.member stays as
-- it is. In a schema of its own, member_check, this file makes:
--   desk_ids         the member IDs that may sign in at a desk (the administrator fills it)
--   desk_member_name(ID, password)   the name the desk shows (empty when the member has none),
--                    for a right ID and password of one of those IDs; NULL for anything else. It runs with the rights of
--                    'member_check'@'localhost', a login nobody can sign in with, which may read
--                    the four columns of member the check needs.
-- and the desks' member login, which may execute that function and nothing else.
--
-- Create the desks' member login first, with a password of the site's own (compiled into the
-- desk builds as ACCT_MEMBER_DB_PASSWORD, with ACCT_MEMBER_CHECK=function), then run this file
-- as an administrator on the member server:
--
--   CREATE USER 'csdesk_member'@'%' IDENTIFIED BY '...';
--   mariadb -h MEMBER-SERVER -u root -p < scripts/sql/member-check.sql
--   INSERT INTO member_check.desk_ids (Mid) VALUES ('...');   -- each operator's member ID
--
-- The sandbox (scripts/sandbox-db) runs exactly this file.

CREATE DATABASE IF NOT EXISTS member_check DEFAULT CHARACTER SET utf8mb4;

CREATE TABLE IF NOT EXISTS member_check.desk_ids (
  Mid VARCHAR(50) NOT NULL PRIMARY KEY
) DEFAULT CHARSET = utf8mb4;

CREATE USER IF NOT EXISTS 'member_check'@'localhost' ACCOUNT LOCK;
GRANT SELECT (Mid, Mpassword, Mcompany, Mname) ON webhost.member TO 'member_check'@'localhost';
GRANT SELECT ON member_check.desk_ids TO 'member_check'@'localhost';

DROP FUNCTION IF EXISTS member_check.desk_member_name;
DELIMITER //
CREATE DEFINER = 'member_check'@'localhost' FUNCTION member_check.desk_member_name(
  member_id VARCHAR(50), member_password VARCHAR(50)) RETURNS VARCHAR(100) CHARSET utf8mb4
  READS SQL DATA SQL SECURITY DEFINER
BEGIN
  RETURN (SELECT IFNULL(IF(m.Mcompany IS NULL OR m.Mcompany = '', m.Mname, m.Mcompany), '')
            FROM webhost.member m JOIN member_check.desk_ids d ON d.Mid = m.Mid
            WHERE m.Mid = member_id AND m.Mpassword = member_password
            LIMIT 1);
END//
DELIMITER ;

-- The server runs a definer's function only for a definer who may run it.
GRANT EXECUTE ON FUNCTION member_check.desk_member_name TO 'member_check'@'localhost';
GRANT EXECUTE ON FUNCTION member_check.desk_member_name TO 'csdesk_member'@'%' REQUIRE SSL;
