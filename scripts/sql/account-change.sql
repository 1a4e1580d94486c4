-- Block and unblock as one step of the account server: the change, its administrator log row and
-- a record of who asked for it, made by the server itself.
--
-- For the site's database administrator, with desk-grants.sql beside it. Run this file first,
-- then desk-grants.sql, as an administrator on the account server (on a cluster, on any node):
--
--   mariadb -h ACCOUNT-SERVER -u root -p < scripts/sql/account-change.sql
--   mariadb -h ACCOUNT-SERVER -u root -p < scripts/sql/desk-grants.sql
--
-- It makes, in app_admin:
--   cs_change_token    one row per change a desk asked for, by the change's token (32 hex digits
--                      the desk draws at random for each change): the account, the value asked
--                      for, what became of it, whether its log row was written, the desk's name
--                      and address as the desk gave them, and the writer as the server knows it
--                      (USER(): the login and the address the connection came from, and the
--                      session). Desks may read it, never write it.
--   cs_change_account(token, user_id, app_id, new_value, logtype, bigo, loghost, logip)
--                      checks the account's current state, sets app_active, writes the
--                      cs_admin_log row (its six documented columns, as a desk's INSERT writes
--                      them) and the token's row: in one transaction where the tables keep them.
--                      It runs with the rights of 'cs_change'@'localhost', a login nobody can
--                      sign in with, which alone may change app_active and write log rows.
-- The answer is the token's row (cs_change_token.outcome):
--   changed      the account was changed and its log row written
--   already      the account was in that state already; last_loghost, last_logip and
--                last_logtime name the last change of the account made here, if it has one
--   noaccount    no such account
--   refused      a value the program never sends (an empty user ID, an app_id not above 0, a
--                state other than 0 or 1, a remark or log type that does not go with it)
--   begun        (tables without transactions only) a call that stopped half way, by a server
--                crash or a killed session: the next call with the same token finishes it
--   interrupted  (tables without transactions only) such a change whose account another change
--                has reached since: nothing more is done; the account's history tells
-- A call with a token already answered changes nothing and keeps the first answer, so a desk
-- that lost the answer may ask again. No row means the change was never made.
--
-- Where the account tables are MyISAM (an older server) the token table is made MyISAM too, so
-- that it follows the same rules (the sandbox's legacy mode does that).
--
-- A lock that another session holds on the account or its tables makes the call wait 5 seconds at
-- most (innodb_lock_wait_timeout and lock_wait_timeout of the calling session, set by the call),
-- then fail with 1205: a desk login holding rows FOR UPDATE cannot stall the other desks longer.

CREATE TABLE IF NOT EXISTS app_admin.cs_change_token (
  seq           INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  token         CHAR(32) CHARACTER SET ascii NOT NULL,
  user_id       VARCHAR(50) NOT NULL,
  app_id        INT NOT NULL,
  new_value     TINYINT NOT NULL,
  old_value     TINYINT NULL,
  outcome       VARCHAR(12) CHARACTER SET ascii NOT NULL,
  logged        TINYINT NOT NULL DEFAULT 0,
  loghost       VARCHAR(100) NULL,
  logip         VARCHAR(50) NULL,
  last_loghost  VARCHAR(100) NULL,
  last_logip    VARCHAR(50) NULL,
  last_logtime  DATETIME NULL,
  writer        VARCHAR(200) CHARACTER SET utf8mb4 NOT NULL,
  session_id    BIGINT UNSIGNED NOT NULL,
  made_at       DATETIME NOT NULL,
  UNIQUE KEY token (token),
  KEY account (user_id, app_id, seq)
) DEFAULT CHARSET = euckr;

CREATE USER IF NOT EXISTS 'cs_change'@'localhost' ACCOUNT LOCK;
GRANT SELECT, UPDATE (app_active) ON app_admin.app_priv TO 'cs_change'@'localhost';
GRANT SELECT, INSERT (loghost, logip, user_id, logtype, bigo, app_id) ON app_admin.cs_admin_log
  TO 'cs_change'@'localhost';
GRANT SELECT, INSERT, UPDATE ON app_admin.cs_change_token TO 'cs_change'@'localhost';

DROP PROCEDURE IF EXISTS app_admin.cs_change_account;
DELIMITER //
CREATE DEFINER = 'cs_change'@'localhost' PROCEDURE app_admin.cs_change_account(
  IN p_token VARCHAR(64) CHARACTER SET ascii, IN p_user_id VARCHAR(50), IN p_app_id BIGINT, IN p_new_value INT,
  IN p_logtype INT, IN p_bigo VARCHAR(100), IN p_loghost VARCHAR(100), IN p_logip VARCHAR(50))
  MODIFIES SQL DATA SQL SECURITY DEFINER
change_account: BEGIN
  DECLARE v_seq INT DEFAULT NULL;
  DECLARE v_outcome VARCHAR(12) DEFAULT NULL;
  DECLARE v_logged INT DEFAULT 0;
  DECLARE v_current INT DEFAULT NULL;
  DECLARE v_later INT DEFAULT 0;
  DECLARE v_moved INT DEFAULT 0;
  DECLARE v_last INT DEFAULT NULL;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;

  SET SESSION innodb_lock_wait_timeout = 5;
  SET SESSION lock_wait_timeout = 5;
  IF p_token IS NULL OR p_token NOT REGEXP '^[0-9a-f]{32}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'cs_change_account: the token is not 32 hex digits';
  END IF;

  START TRANSACTION;
  -- The account first: its row lock (where the table keeps them) orders the changes of one
  -- account, a second call with the same token among them.
  SELECT app_active INTO v_current FROM app_admin.app_priv
    WHERE user_id = p_user_id AND app_id = p_app_id FOR UPDATE;
  SELECT seq, outcome, logged INTO v_seq, v_outcome, v_logged FROM app_admin.cs_change_token
    WHERE token = p_token FOR UPDATE;
  IF v_seq IS NOT NULL AND v_outcome <> 'begun' THEN
    -- Answered before: the first answer stands.
    COMMIT;
    LEAVE change_account;
  END IF;

  IF v_seq IS NULL THEN
    IF p_user_id IS NULL OR TRIM(p_user_id) = '' OR p_app_id IS NULL OR p_app_id <= 0
       OR p_new_value IS NULL OR p_new_value NOT IN (0, 1) OR p_logtype IS NULL OR p_logtype <> 9
       OR p_bigo IS NULL
       -- The remark of a block is 차단, of an unblock 해제 (written as UTF-8 bytes, so that the
       -- file reads the same through a client of any character set).
       OR p_bigo <> IF(p_new_value = 0, _utf8mb4 X'ECB0A8EB8BA8', _utf8mb4 X'ED95B4ECA09C') THEN
      SET v_outcome = 'refused';
    ELSEIF v_current IS NULL THEN
      SET v_outcome = 'noaccount';
    ELSEIF v_current = p_new_value THEN
      SET v_outcome = 'already';
    ELSE
      SET v_outcome = 'begun';
    END IF;
    INSERT INTO app_admin.cs_change_token (token, user_id, app_id, new_value, old_value, outcome, loghost,
                                           logip, writer, session_id, made_at)
      VALUES (p_token, IFNULL(p_user_id, ''), IF(p_app_id BETWEEN 0 AND 2147483647, p_app_id, 0),
              IF(p_new_value IN (0, 1), p_new_value, 0), v_current, v_outcome, p_loghost, p_logip, USER(),
              CONNECTION_ID(), NOW());
    SET v_seq = LAST_INSERT_ID();
    IF v_outcome = 'already' THEN
      SELECT MAX(seq) INTO v_last FROM app_admin.cs_change_token
        WHERE user_id = p_user_id AND app_id = p_app_id AND outcome = 'changed';
      IF v_last IS NOT NULL THEN
        UPDATE app_admin.cs_change_token t JOIN app_admin.cs_change_token l ON l.seq = v_last
          SET t.last_loghost = l.loghost, t.last_logip = l.logip, t.last_logtime = l.made_at
          WHERE t.seq = v_seq;
      END IF;
    END IF;
    IF v_outcome <> 'begun' THEN
      COMMIT;
      LEAVE change_account;
    END IF;
  ELSE
    -- A call with this token stopped half way (tables without transactions). Only changes of
    -- this procedure reach app_active: when none reached the account since, its state tells
    -- whether that call's UPDATE was made.
    SELECT COUNT(*) INTO v_later FROM app_admin.cs_change_token
      WHERE user_id = p_user_id AND app_id = p_app_id AND seq > v_seq;
    IF v_later > 0 OR v_current IS NULL THEN
      UPDATE app_admin.cs_change_token SET outcome = 'interrupted' WHERE seq = v_seq;
      COMMIT;
      LEAVE change_account;
    END IF;
  END IF;

  IF v_current <> p_new_value THEN
    UPDATE app_admin.app_priv SET app_active = p_new_value
      WHERE user_id = p_user_id AND app_id = p_app_id AND app_active = v_current;
    SET v_moved = ROW_COUNT();
    IF v_moved = 0 THEN
      -- Tables without row locks: another change reached the account between the read and the
      -- UPDATE. Nothing of this call was made.
      UPDATE app_admin.cs_change_token SET outcome = 'already' WHERE seq = v_seq;
      COMMIT;
      LEAVE change_account;
    END IF;
  END IF;
  IF v_logged = 0 THEN
    INSERT INTO app_admin.cs_admin_log (loghost, logip, user_id, logtype, bigo, app_id)
      VALUES (p_loghost, p_logip, p_user_id, p_logtype, p_bigo, p_app_id);
    UPDATE app_admin.cs_change_token SET logged = 1 WHERE seq = v_seq;
  END IF;
  UPDATE app_admin.cs_change_token SET outcome = 'changed' WHERE seq = v_seq;
  COMMIT;
END//
DELIMITER ;

-- The server runs a definer's procedure only for a definer who may run it.
GRANT EXECUTE ON PROCEDURE app_admin.cs_change_account TO 'cs_change'@'localhost';
