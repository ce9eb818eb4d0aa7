// The rule of step_direct: k = dx / a equal steps (truncating), the lines "dx k" and "dy k" when
// the rise per step is within b, else "-1". O(1), in 64-bit arithmetic, exact for any two 32-bit
// points.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace step_direct {

// a is not 0.
inline std::string solve(int x1, int y1, int x2, int y2, int a, int b) {
  std::int64_t dx = std::llabs(std::int64_t{x1} - x2);
  std::int64_t k = dx / a;
  if (k == 0) return "-1\n";
  std::int64_t dy = std::llabs(std::int64_t{y1} - y2);
  // |k| < 2^32 and |b| <= 2^31, so the product stays inside 64 bits.
  if (dy > k * b) return "-1\n";
  std::string ks = std::to_string(k);
  return std::to_string(dx) + " " + ks + "\n" + std::to_string(dy) + " " + ks + "\n";
}

}  // namespace step_direct
