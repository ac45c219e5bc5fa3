// A RandomSource that returns a fixed sequence of fractions, over and over.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "gamefiles/random_draw.h"

namespace sleuther_test {

class SequenceRandom : public gamefiles::RandomSource {
 public:
  explicit SequenceRandom(std::vector<double> fractions) : fractions_(std::move(fractions)) {}
  double Fraction() override {
    double f = fractions_[next_ % fractions_.size()];
    ++next_;
    return f;
  }
  // The fraction that makes Draw(k) return n.
  static double For(int n, int k) { return (n - 0.5) / k; }

 private:
  std::vector<double> fractions_;
  std::size_t next_ = 0;
};

}  // namespace sleuther_test
