// Random draws: a whole number 1 to k, the whole part of f * k plus 1 for a
// uniform fraction f. The generator is seeded once from the system's entropy
// source, so repeated draws within one instant still differ.
#pragma once

namespace gamefiles {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual double Fraction() = 0;  // 0 <= f < 1
  int Draw(int k);
};

RandomSource& SystemRandom();

}  // namespace gamefiles
