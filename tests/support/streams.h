#pragma once

// In-memory streams for tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io.h"

namespace test_support {

// Delivers text, then the end of input; or, when failAt is set, fails with
// error once that many bytes have been delivered. Each read delivers at most
// chunk bytes. Counts the bytes taken and the read requests made.
class StringReader final : public platform::Reader {
 public:
  explicit StringReader(std::string text, std::size_t chunk = SIZE_MAX)
      : text(std::move(text)), chunk(chunk) {}

  StringReader& FailAt(std::size_t at, std::string error) {
    failAt = at;
    failure = std::move(error);
    return *this;
  }
  StringReader& WithSizeHint(std::uint64_t size) {
    hint = size;
    return *this;
  }
  // Lets the text be read at an offset, as a regular file can be; with
  // error, every such read fails so.
  StringReader& WithReadAt(std::optional<std::string> error = std::nullopt) {
    readAt = true;
    readAtFailure = std::move(error);
    return *this;
  }

  platform::ReadResult Read(std::span<char> buf) override {
    ++reads;
    std::size_t limit = failAt ? *failAt : text.size();
    if (taken >= limit) {
      if (failAt) return {0, failure};
      return {};
    }
    std::size_t n = std::min({buf.size(), chunk, limit - taken});
    text.copy(buf.data(), n, taken);
    taken += n;
    return {n, std::nullopt};
  }
  std::optional<std::uint64_t> SizeHint() override { return hint; }
  bool ReadsAtOffsets() override { return readAt; }
  std::optional<platform::ReadResult> ReadAt(std::span<char> buf, std::uint64_t offset) override {
    if (!readAt) return std::nullopt;
    if (readAtFailure) return platform::ReadResult{0, readAtFailure};
    std::size_t at = taken + static_cast<std::size_t>(offset);
    if (at >= text.size()) return platform::ReadResult{};
    std::size_t n = std::min({buf.size(), chunk, text.size() - at});
    text.copy(buf.data(), n, at);
    return platform::ReadResult{n, std::nullopt};
  }
  std::string_view Name() const override { return "test.csv"; }

  // The bytes not yet taken.
  std::string Rest() const { return text.substr(taken); }
  std::size_t Taken() const { return taken; }
  std::size_t Reads() const { return reads; }

 private:
  std::string text;
  std::size_t chunk;
  std::size_t taken = 0;
  std::size_t reads = 0;
  std::optional<std::size_t> failAt;
  std::string failure;
  std::optional<std::uint64_t> hint;
  bool readAt = false;
  std::optional<std::string> readAtFailure;
};

// Keeps every write whole; fails every write when made with an error text.
class StringWriter final : public platform::Writer {
 public:
  StringWriter() = default;
  explicit StringWriter(std::string error) : failure(std::move(error)) {}

  std::optional<std::string> Write(std::string_view text) override {
    ++attempts;
    if (failure) return failure;
    writes.emplace_back(text);
    return std::nullopt;
  }

  std::string Text() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
  const std::vector<std::string>& Writes() const { return writes; }
  // Every write asked for, the failed ones included.
  std::size_t Attempts() const { return attempts; }

 private:
  std::optional<std::string> failure;
  std::size_t attempts = 0;
  std::vector<std::string> writes;
};

}  // namespace test_support
