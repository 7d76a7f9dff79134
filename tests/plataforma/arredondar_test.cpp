#include "plataforma/arredondar.hpp"

#include <gtest/gtest.h>

namespace {

using plataforma::arredondar;
using plataforma::arredondar1;

TEST(Arredondar, HalvesGoToTheEvenNeighbour) {
    const struct {
        double x, esperado;
    } casos[] = {
        {62.5, 62}, {63.5, 64}, {97.5, 98}, {96.5, 96}, {0.5, 0}, {1.5, 2}, {-2.5, -2}, {-3.5, -4},
        {2.4999999999999996, 2}, {2.5000000000000004, 3}, {7, 7}, {-0.4, -0.0},
    };
    for (const auto& c : casos) EXPECT_EQ(arredondar(c.x), c.esperado) << c.x;
}

// Tenths are judged on the binary value the double holds, as Python's round(x, 1) does.
TEST(Arredondar, TenthsFollowTheExactBinaryValue) {
    const struct {
        double x, esperado;
    } casos[] = {
        {0.25, 0.2},     // exactly halfway: even neighbour
        {0.75, 0.8},     // exactly halfway: even neighbour
        {0.35, 0.3},     // really 0.34999..., though x*10 rounds to 3.5
        {0.45, 0.5},     // really 0.45000...1
        {1.35, 1.4},     // really 1.35000...1
        {0.15, 0.1},     // really 0.14999...
        {-0.25, -0.2},   //
        {-0.35, -0.3},   //
        {12.345, 12.3},  //
        {99.96, 100.0},  //
        {50.0, 50.0},    //
        {1e16, 1e16},    // too large to have tenths
    };
    for (const auto& c : casos) EXPECT_EQ(arredondar1(c.x), c.esperado) << c.x;
}

}  // namespace
