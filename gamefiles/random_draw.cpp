/*
 * Scales uniform fractions to whole numbers and keeps a single generator for the whole program,
 * built and seeded at the first call of SystemRandom.
 */
#include "gamefiles/random_draw.h"

#include <random>

namespace gamefiles {

// The cast drops the fraction: k = 6 and 0.5 give 3 + 1 = 4.
int RandomSource::Draw(int k) { return static_cast<int>(Fraction() * k) + 1; }

namespace {

class EntropySeeded : public RandomSource {
 public:
  EntropySeeded() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    engine_.seed(seed);
  }
  double Fraction() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace

RandomSource& SystemRandom() {
  static EntropySeeded source;
  return source;
}

}  // namespace gamefiles
