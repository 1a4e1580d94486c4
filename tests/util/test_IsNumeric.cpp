#include "util/IsNumeric.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

// The forms the layout files' number test takes, and what it refuses.
TEST(NumericValue, FormsOfTheOriginalNumberTest)
{
    const struct
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1234", 1234},
        {" 12.5 ", 12.5},
        {"1,234", 1234},
        {"1,234.5", 1234.5},
        {"12,34", 1234}, // separators are not checked for their place
        {".5", 0.5},
        {"5.", 5},
        {"-7", -7},
        {"+7", 7},
        {"7-", -7},
        {"(7)", -7},
        {"1e3", 1000},
        {"1.5E-2", 0.015},
        {"2D2", 200},
        {"&H10", 16},
        {"&hFFFF", -1},
        {"&H10000", 65536},
        {"&O17", 15},
        {"", std::nullopt},
        {" ", std::nullopt},
        {".", std::nullopt},
        {",5", std::nullopt},
        {"abc", std::nullopt},
        {"12px", std::nullopt},
        {"1e", std::nullopt},
        {"--7", std::nullopt},
        {"-(7)", std::nullopt},
        {"1.2.3", std::nullopt},
        {"&H", std::nullopt},
        {"&HG", std::nullopt},
        {"&O8", std::nullopt},
        // Beyond a double: too large is not numeric, too small is 0.
        {"1e400", std::nullopt},
        {"1e-400", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> value = NumericValue(QString::fromUtf8(c.text));
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value);
        }
    }
}
