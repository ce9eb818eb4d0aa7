// A substitution of cycles of 4, 5, 7 and 9 letters, with 'z' leading into the first: the
// cycle lengths' least common multiple is 1260, the most any substitution of 26 letters
// needs, so targets up to 1260 applications away occur. Used by the cycle tests and bench/.
#pragma once

#include <string>

inline std::string long_cycles() {
  std::string go(26, ' ');
  int start = 0;
  for (int len : {4, 5, 7, 9}) {
    for (int k = 0; k < len; ++k) go[start + k] = static_cast<char>('a' + start + (k + 1) % len);
    start += len;
  }
  go[25] = 'a';
  return go;
}
