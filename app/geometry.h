#pragma once
// The main window's fixed measures, which the About box also places itself by.
#include <cmath>

namespace vantelo {

// The main window's client area; the About box centres itself on this size, not on the
// window's actual one.
inline constexpr int kClientWidth = 880;
inline constexpr int kClientHeight = 500;

// Rounds to the nearest whole number, halves to the even neighbour.
inline int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

} // namespace vantelo
