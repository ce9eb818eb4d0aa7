// Reference counter: for every start position, a fresh distinct-subsequence count over the suffix,
// with an ordered map of last positions. O(n^2 log n) time, O(n) memory per start.
#include <map>
#include <vector>

#include "sequence.h"

int slowsolve() {
  if (n <= 0) return 0;
  int result = 0;
  for (int s = 0; s < n; ++s) {
    std::vector<int> u(n + 1, 0);  // u[j+1]: distinct subsequences of a[s..j]
    std::map<int, int> last;
    u[s] = 1;
    for (int j = s; j < n; ++j) {
      int d = 2 * u[j] % MOD;
      auto seen = last.find(a[j]);
      if (seen != last.end()) d = (d + MOD - u[seen->second]) % MOD;
      u[j + 1] = d;
      result = (result + d) % MOD;
      last[a[j]] = j;
    }
  }
  return result;
}
