#include "Shared/Format.h"
#include "Shared/Geometry.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace Vorazar;

namespace {

struct FixedCase {
    double value;
    int decimals;
    const char *expected;
};

const FixedCase fixedCases[] = {
    {8.0, 1, "8.0"},
    {0.45, 1, "0.5"}, // 0.450000000000000011...
    {0.05, 1, "0.1"}, // 0.05000000000000000277...
    {0.25, 1, "0.2"}, // exact tie: to even, as printf
    {0.35, 1, "0.3"}, // 0.34999999999999997779...
    {2.5, 0, "2"},
    {3.5, 0, "4"},
    {-0.04, 1, "-0.0"},
    {-1234567.891, 2, "-1234567.89"},
    {1e21, 1, "1000000000000000000000.0"},
    {180.25, 1, "180.2"},
    {16.666667, 3, "16.667"},
    {1.0 / 3.0, -1, "0.333333"}, // a negative precision means the default
    {std::numeric_limits<double>::infinity(), 1, "inf"},
    {-std::numeric_limits<double>::infinity(), 1, "-inf"},
    {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
};

std::string printfFixed(double value, int decimals)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace

TEST(Format, FixedMatchesPrintf)
{
    for (const auto &c : fixedCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Format::fixed(c.value, c.decimals).toStdString(), c.expected);
        // The C library agrees while the C locale is "C".
        EXPECT_EQ(printfFixed(c.value, c.decimals), c.expected);
    }
    EXPECT_EQ(Format::fixed(std::numeric_limits<double>::max(), 1).size(), 311);
}

TEST(Format, RectAndDetailValues)
{
    EXPECT_EQ(Format::rect(Rect(1, 2.25, 300, 400.05)), "x=1.0,y=2.2,w=300.0,h=400.1");
    EXPECT_EQ(Format::rect(Rect(10, 20, -4, -6)), "x=10.0,y=20.0,w=-4.0,h=-6.0"); // as stored
    EXPECT_EQ(Format::rect(Rect::null()), "x=inf,y=inf,w=0.0,h=0.0");
    EXPECT_EQ(Format::milliseconds(0.18), "180.0");
    EXPECT_EQ(Format::milliseconds(0.0166666667), "16.7");
    EXPECT_EQ(Format::flag(true), "true");
    EXPECT_EQ(Format::flag(false), "false");
}

TEST(Format, NoDecimalCommaUnderAGermanLocale)
{
    const QLocale previousQt;
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Often no German C locale is installed (only C and C.UTF-8 here); then printf cannot be
    // shown to print a comma, but the Qt side still is German.
    const bool cSwitched = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE");
    if (cSwitched) {
        EXPECT_EQ(printfFixed(0.5, 1), "0,5"); // the fault Format avoids
    }
    EXPECT_EQ(QLocale().toString(0.5, 'f', 1), "0,5");

    EXPECT_EQ(Format::fixed(0.45, 1), "0.5");
    EXPECT_EQ(Format::fixed(1234567.5, 1), "1234567.5");
    EXPECT_EQ(Format::rect(Rect(0.5, 1.5, 2.5, 3.5)), "x=0.5,y=1.5,w=2.5,h=3.5");

    std::setlocale(LC_ALL, previousC.c_str());
    QLocale::setDefault(previousQt);
}
