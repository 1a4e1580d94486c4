-- Fixture rows for tests and the demo. Dates are relative to the day the sandbox starts.
USE app_admin;

INSERT INTO app (app_id, app_name) VALUES
  (1, '온결 ERP'),
  (2, 'QX 모바일'),
  (12, 'Banking'),
  (40000, '대형 앱');

INSERT INTO app_user (user_id, user_name) VALUES
  ('kim01', '김철수'),
  ('kimchi', '김치 상사'),
  ('lee02', '이영희'),
  ('park03', 'Park Trading'),
  ('o''brien', 'O''Brien Ltd'),
  ('back\\slash', '백슬래시'),
  ('choi04', '최민수  '),
  ('nulls05', NULL),
  ('other06', '다른정산');

INSERT INTO app_priv (app_id, user_id, limitdate, limituser, use_demo, app_dbsize, eorderlimit, regdate,
                      extlmtuser, pgoptions, app_active, bigo, monfee, smartapp1_users, smartapp2_users,
                      pda_r_use, bigo2) VALUES
  (1, 'kim01', DATE_FORMAT(CURDATE() + INTERVAL 30 DAY, '%Y-%m-%d'), 5, 0, 2048, 10, '2021-03-15 10:00:00',
   2, '11010041231099', 1, '정상 고객', 55000, 3, 1, 0, '로벤지사후불정산'),
  (2, 'kim01', DATE_FORMAT(CURDATE() - INTERVAL 1 DAY, '%Y-%m-%d'), 1, 1, 512, 0, '2022-01-02 00:00:00',
   0, '00000041', 1, '모바일', 11000, 0, 0, 1, '로벤지사후불정산'),
  (1, 'kimchi', DATE_FORMAT(CURDATE() + INTERVAL 2 DAY, '%Y-%m-%d'), 3, 0, 1024, 5, '2020-07-30 08:30:00',
   1, '1', 0, '미납 차단', 33000, 0, 0, 0, '로벤지사후불정산'),
  (12, 'lee02', DATE_FORMAT(CURDATE() + INTERVAL 4 DAY, '%Y-%m-%d'), 10, 0, 10240, 100, '2019-11-11 11:11:11',
   4, '11111111111111', 1, 'memo with trailing blanks   ', 1234567, 10, 5, 0, '로벤지사후불정산'),
  (1, 'park03', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL,
   '로벤지사후불정산'),
  (1, 'o''brien', DATE_FORMAT(CURDATE(), '%Y-%m-%d'), 2, 0, 0, 0, '2023-05-05 00:00:00', 0, '0101', 1,
   'apostrophe', 0, 0, 0, 0, '로벤지사후불정산'),
  (1, 'back\\slash', DATE_FORMAT(CURDATE() + INTERVAL 5 DAY, '%Y-%m-%d'), 2, 0, 0, 0, '2023-06-06 00:00:00',
   0, '', 1, 'backslash', 0, 0, 0, 0, '로벤지사후불정산'),
  (2, 'choi04', 'not a date', 1, 0, 100, 0, '2024-02-29 00:00:00', 0, '00000', 0, '차단된 계정', 22000,
   0, 0, 0, '로벤지사후불정산'),
  (40000, 'nulls05', '', 1, NULL, NULL, 0, '2024-12-31 23:59:59', 0, NULL, 1, '', NULL, 0, 0, NULL,
   '로벤지사후불정산'),
  (1, 'other06', DATE_FORMAT(CURDATE() + INTERVAL 100 DAY, '%Y-%m-%d'), 1, 0, 0, 0, '2024-01-01 00:00:00',
   0, '', 1, '다른 정산 구분', 0, 0, 0, 0, '일반정산');

-- Administrator log: one row for o'brien, several for back\slash (two in the same second, and the
-- oldest added last), one of back\slash in another application; none for kim01.
INSERT INTO cs_admin_log (logtime, loghost, logip, user_id, logtype, bigo, app_id) VALUES
  ('2024-03-01 09:30:00', 'CS-DESK01', '10.0.0.11', 'o''brien', 9, '차단', 1),
  ('2024-01-02 09:00:00', 'CS-DESK02', '10.0.0.12', 'back\\slash', 9, '차단', 1),
  ('2024-01-03 10:00:00', 'CS-DESK02', '10.0.0.12', 'back\\slash', 9, '해제', 1),
  ('2024-01-03 10:00:00', 'CS-DESK03', '10.0.0.13', 'back\\slash', 9, '차단', 1),
  ('2023-12-31 23:59:59', 'CS-DESK01', '10.0.0.11', 'back\\slash', 9, '차단', 1),
  ('2024-01-05 00:00:00', 'CS-DESK01', '10.0.0.11', 'back\\slash', 9, '차단', 2);

USE webhost;

-- The demo member: ID tovan, password tovan-demo.
INSERT INTO member (Mid, Mpassword, Mcompany, Mname) VALUES
  ('tovan', 'tovan-demo', '토반 상사', '토반'),
  ('nocompany', 'pw', NULL, '이름만'),
  ('emptycompany', 'pw', '', '빈회사'),
  ('quote''id', 'it''s', '따옴표', 'Q'),
  ('back\\id', 'c:\\pw', '백슬래시', 'B'),
  ('twice', 'pw', '첫째', 'A'),
  ('twice', 'pw', '둘째', 'B'),
  -- A member of the web site who is no operator (not among the desk's IDs of member_check).
  ('webonly', 'pw', '웹회원', 'W');
