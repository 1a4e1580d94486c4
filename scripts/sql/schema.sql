-- Account database: tables in the euckr character set, as on the production server.
CREATE DATABASE IF NOT EXISTS app_admin DEFAULT CHARACTER SET euckr;
USE app_admin;

CREATE TABLE app (
  app_id   INT NOT NULL PRIMARY KEY,
  app_name VARCHAR(50) NOT NULL
) DEFAULT CHARSET = euckr;

CREATE TABLE app_user (
  user_id   VARCHAR(50) NOT NULL PRIMARY KEY,
  user_name VARCHAR(50) NULL
) DEFAULT CHARSET = euckr;

CREATE TABLE app_priv (
  app_id          INT NOT NULL,
  user_id         VARCHAR(50) NOT NULL,
  limitdate       VARCHAR(20) NULL,
  limituser       INT NULL,
  use_demo        TINYINT NULL,
  app_dbsize      INT NULL,
  eorderlimit     INT NULL,
  regdate         DATETIME NULL,
  extlmtuser      INT NULL,
  pgoptions       VARCHAR(20) NULL,
  app_active      TINYINT NOT NULL DEFAULT 1,
  bigo            VARCHAR(255) NULL,
  monfee          INT NULL,
  smartapp1_users INT NULL,
  smartapp2_users INT NULL,
  pda_r_use       TINYINT NULL,
  bigo2           VARCHAR(50) NULL,
  PRIMARY KEY (user_id, app_id),
  KEY idx_bigo2 (bigo2)
) DEFAULT CHARSET = euckr;

CREATE TABLE cs_admin_log (
  id       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  logtime  TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  loghost  VARCHAR(100) NULL,
  logip    VARCHAR(50) NULL,
  user_id  VARCHAR(50) NULL,
  logtype  INT NULL,
  bigo     VARCHAR(100) NULL,
  app_id   INT NULL,
  -- An account's rows, newest first, without reading the whole log (admin-log-index.sql).
  KEY account (user_id, app_id, logtime, id)
) DEFAULT CHARSET = euckr;

-- Member database of the vendor's web site.
CREATE DATABASE IF NOT EXISTS webhost DEFAULT CHARACTER SET utf8mb4;
USE webhost;

CREATE TABLE member (
  Mid       VARCHAR(50) NOT NULL,
  Mpassword VARCHAR(50) NOT NULL,
  Mcompany  VARCHAR(100) NULL,
  Mname     VARCHAR(50) NULL,
  KEY idx_mid (Mid)
) DEFAULT CHARSET = utf8mb4;

-- Logins: the account database's administrative login and the member database's read-only one.
CREATE OR REPLACE USER 'root'@'127.0.0.1' IDENTIFIED BY 'vqrtnzbkp4..';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
CREATE OR REPLACE USER 'webreadonly'@'127.0.0.1' IDENTIFIED BY 'guestviewer5217';
CREATE OR REPLACE USER 'webreadonly'@'localhost' IDENTIFIED BY 'guestviewer5217';
GRANT SELECT ON webhost.* TO 'webreadonly'@'127.0.0.1';
GRANT SELECT ON webhost.* TO 'webreadonly'@'localhost';
FLUSH PRIVILEGES;
