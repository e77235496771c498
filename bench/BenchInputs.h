#pragma once
// The inputs the benchmarks value: the window's initial ones. 90 days on an
// Actual/360 basis are the quarter of a year our pricer is given.

namespace korvel::bench {

constexpr double kStock = 20, kStrike = 20, kVolatility = 0.3, kRate = 0.05, kMaturity = 0.25,
                 kDividend = 0.05;

}  // namespace korvel::bench
