#pragma once

// A set of named command-line options: registration, parsing and the usage text.
//
// Syntax: "-name value", "-name=value", or the same with two dashes. Parsing
// stops at the first argument that is not an option, at "-" alone, and after
// "--". An option given twice keeps its last value. "-h" and "-help" ask for
// the usage text unless options of those names are registered.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace flags {

// How parsing ended.
struct ParseResult {
  enum class Outcome { Parsed, Help, Failed };
  Outcome outcome = Outcome::Parsed;
  std::string message;   // on Failed, the line that says what is wrong, without its line feed
  std::size_t used = 0;  // the arguments consumed
};

// Not thread-safe; made, filled and parsed once, during start-up.
class OptionSet {
 public:
  // Registers a text option bound to *p and stores value into it at once.
  void String(std::string* p, std::string_view name, std::string_view value,
              std::string_view usage);
  // Registers an integer option bound to *p and stores value into it at once.
  void Int(std::int64_t* p, std::string_view name, std::int64_t value, std::string_view usage);

  // Parses args (the arguments after the program's name) into the bound
  // settings, stopping at the first failure.
  [[nodiscard]] ParseResult Parse(std::span<const std::string_view> args);

  // The usage text: "Usage of <program>:\n", then each option in byte order of
  // its name, with its type, its help text and its default at registration.
  [[nodiscard]] std::string Usage(std::string_view program) const;

 private:
  struct Option {
    std::string usage;
    std::string* text = nullptr;      // set for a text option
    std::int64_t* integer = nullptr;  // set for an integer option
    std::string defaultText;
  };
  std::map<std::string, Option, std::less<>> options;  // ordered by name, byte by byte
};

}  // namespace flags
