// A small deterministic random source (xoshiro256**, seeded by splitmix64),
// so that a seed gives the same data directory with any standard library.
#ifndef TOOLS_QDXTOOL_RANDOM_SOURCE_H_
#define TOOLS_QDXTOOL_RANDOM_SOURCE_H_

#include <cmath>
#include <cstdint>

namespace qdxtool {

class RandomSource {
 public:
  explicit RandomSource(uint64_t seed) {
    for (uint64_t& word : state_) {
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      word = z ^ (z >> 31);
    }
  }

  uint64_t Next() {
    uint64_t result = Rotate(state_[1] * 5, 7) * 9;
    uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotate(state_[3], 45);
    return result;
  }

  // In [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // In [0, n); REQUIRES: n > 0.
  uint64_t Below(uint64_t n) { return Next() % n; }

  // In [low, high].
  uint64_t Between(uint64_t low, uint64_t high) {
    return low + Below(high - low + 1);
  }

  bool Chance(double p) { return Uniform() < p; }

  // Standard normal, by Box-Muller.
  double Normal() {
    double u = 1.0 - Uniform();  // (0, 1]
    double v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }

  double LogNormal(double median, double sigma) {
    return median * std::exp(sigma * Normal());
  }

  // Log-uniform in [low, high].
  double LogUniform(double low, double high) {
    return low * std::exp(Uniform() * std::log(high / low));
  }

 private:
  static uint64_t Rotate(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t state_[4];
};

}  // namespace qdxtool

#endif  // TOOLS_QDXTOOL_RANDOM_SOURCE_H_
