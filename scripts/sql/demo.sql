-- Extra demo accounts beyond the fixtures: a few hundred users across the applications.
USE app_admin;

INSERT INTO app_user (user_id, user_name)
SELECT CONCAT('demo', LPAD(seq, 3, '0')),
       CONCAT(ELT(1 + seq % 6, '한빛', '대성', '우리', '새롬', 'Sunrise', '미래'), ' ',
              ELT(1 + seq % 4, '상사', '유통', '무역', 'Trading'))
FROM seq_1_to_300;

INSERT INTO app_priv (app_id, user_id, limitdate, limituser, use_demo, app_dbsize, eorderlimit, regdate,
                      extlmtuser, pgoptions, app_active, bigo, monfee, smartapp1_users, smartapp2_users,
                      pda_r_use, bigo2)
SELECT ELT(1 + seq % 3, 1, 2, 12), CONCAT('demo', LPAD(seq, 3, '0')),
       DATE_FORMAT(CURDATE() + INTERVAL CAST(seq % 40 AS SIGNED) - 5 DAY, '%Y-%m-%d'),
       1 + seq % 10, seq % 5 = 0, seq * 37 % 20000, seq % 50, NOW() - INTERVAL seq DAY,
       seq % 4, LPAD(seq * 7919 % 100000000000000, 14, '0'), seq % 9 <> 0,
       CONCAT('데모 메모 ', seq), 11000 * (1 + seq % 5), seq % 3, seq % 2, seq % 2,
       IF(seq % 10 = 0, '일반정산', '로벤지사후불정산')
FROM seq_1_to_300;

-- Block history of the blocked demo accounts: each was blocked some hours ago; every other one
-- had been blocked and released before, weeks earlier.
INSERT INTO cs_admin_log (logtime, loghost, logip, user_id, logtype, bigo, app_id)
SELECT NOW() - INTERVAL seq HOUR, ELT(1 + seq % 3, 'CS-DESK01', 'CS-DESK02', 'CS-DESK03'),
       CONCAT('192.168.0.', 11 + seq % 3), CONCAT('demo', LPAD(seq, 3, '0')), 9, '차단', ELT(1 + seq % 3, 1, 2, 12)
FROM seq_1_to_300 WHERE seq % 9 = 0;

INSERT INTO cs_admin_log (logtime, loghost, logip, user_id, logtype, bigo, app_id)
SELECT NOW() - INTERVAL 30 + seq % 7 DAY - INTERVAL k.hours HOUR, 'CS-DESK02', '192.168.0.12',
       CONCAT('demo', LPAD(seq, 3, '0')), 9, k.action, ELT(1 + seq % 3, 1, 2, 12)
FROM seq_1_to_300, (SELECT 50 AS hours, '차단' AS action UNION ALL SELECT 2, '해제') k
WHERE seq % 18 = 0;
