#include "util/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

void expectAsQt(double value)
{
    EXPECT_EQ(NumberText15(value), QString::number(value, 'g', 15))
        << "value " << QByteArray::number(value, 'g', 17).constData();
}

} // namespace

// The written text is the general conversion's, byte for byte.
TEST(NumberText15, WritesWhatTheGeneralConversionWrites)
{
    const double table[] = {
        0, -0.0, 1, -1, 0.5, 0.1, -0.1, 1.0 / 3, 2.0 / 3, 100000, 123.45703125, -195.3125,
        // 15 digits and more: rounding, the switch to the exponent form at 10^15
        123456789012345.0, 999999999999999.0, 999999999999999.5, 1234567890123456.0, 1e15, 1e16,
        12345.678901234567, 0.99999999999999995, 99999999999999.95,
        // exact ties at the 16th digit round away from zero, even after an even digit
        33110032036284.25, -292412377032120.5, 4816087326172085.0, 1000000000000005.0 * 10,
        // small numbers: the exponent form below 10^-4, two exponent digits at least
        1e-4, 1e-5, 0.0001234, 0.00001234, 9.999999999999995e-5,
        // huge and tiny exponents
        1e20, 1e21, 1e100, -1e-100, 1e300, 1.7976931348623157e308, 2.2250738585072014e-308, 5e-324, -5e-324};
    for (double value : table)
        expectAsQt(value);
    EXPECT_EQ(NumberText15(-0.0), "0");
    EXPECT_EQ(NumberText15(4816087326172085.0), "4.81608732617209e+15");
    EXPECT_EQ(NumberText15(1e-5), "1e-05");
}

TEST(NumberText15, AgreesOnManyValues)
{
    std::mt19937_64 random(16);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            expectAsQt(any);
        // sizes in KiB as a search shows them
        expectAsQt(double(std::int64_t(random() % 4000000000000ULL) - 2000000000000LL) / 1024.0);
        // values that are exact ties, and their neighbours
        const std::int64_t t =
            std::int64_t(random() % 9000000000000000ULL + 1000000000000000ULL) / 10 * 10 + 5;
        const double tie = double(t) * std::pow(10.0, int(random() % 45) - 22);
        expectAsQt(tie);
        expectAsQt(-tie);
        expectAsQt(std::nextafter(tie, 0.0));
        expectAsQt(std::nextafter(tie, HUGE_VAL));
        if (HasFailure())
            return;
    }
}
