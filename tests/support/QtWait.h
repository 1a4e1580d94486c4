#pragma once
// Waiting for Qt events inside GoogleTest. QtTest's QTRY_*, QVERIFY and
// QCOMPARE report to QtTest and return early, which GoogleTest would count as
// a pass; these fail the GoogleTest test instead.

#include <QTest>
#include <gtest/gtest.h>

#define ACCT_WAIT_FOR(cond, ms) QTest::qWaitFor([&]() -> bool { return bool(cond); }, ms)

#define EXPECT_EVENTUALLY(cond) EXPECT_TRUE(ACCT_WAIT_FOR(cond, 5000)) << "never became true: " #cond
#define ASSERT_EVENTUALLY(cond) ASSERT_TRUE(ACCT_WAIT_FOR(cond, 5000)) << "never became true: " #cond
#define EXPECT_EVENTUALLY_WITHIN(cond, ms) EXPECT_TRUE(ACCT_WAIT_FOR(cond, ms)) << "never became true: " #cond
#define ASSERT_EVENTUALLY_WITHIN(cond, ms) ASSERT_TRUE(ACCT_WAIT_FOR(cond, ms)) << "never became true: " #cond
