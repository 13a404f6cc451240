#pragma once

// Random texts made of pieces, the same ones for a seed: for the tests that
// hold one reader to another, or to the reference reader, over many inputs.

#include <random>
#include <span>
#include <string>
#include <string_view>

namespace test_support {

class PieceTexts {
 public:
  // Texts of up to most pieces, each drawn from pieces.
  PieceTexts(std::span<const std::string_view> pieces, unsigned seed, int most)
      : pieces(pieces), random(seed), piece(0, pieces.size() - 1), length(0, most) {}

  // The next text, after start.
  std::string Next(std::string start = {}) {
    for (int k = length(random); k > 0; --k) start += pieces[piece(random)];
    return start;
  }
  // The generator, for what a test draws beside the texts.
  std::mt19937& Random() { return random; }

 private:
  std::span<const std::string_view> pieces;
  std::mt19937 random;
  std::uniform_int_distribution<std::size_t> piece;
  std::uniform_int_distribution<int> length;
};

}  // namespace test_support
