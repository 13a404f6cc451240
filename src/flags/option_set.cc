/*
 * Registers string and integer options bound to the caller's variables, parses arguments into them
 * and prints their usage. String and Int store the default at once, so an option that is not given
 * keeps it. Parse writes values as it goes: when it fails, options read earlier have already
 * changed.
 */
#include "flags/option_set.h"

#include "flags/integer.h"
#include "flags/quote.h"

namespace flags {
namespace {

ParseResult Fail(std::string message, std::size_t used) {
  return {ParseResult::Outcome::Failed, std::move(message), used};
}

}  // namespace

void OptionSet::String(std::string* p, std::string_view name, std::string_view value,
                       std::string_view usage) {
  *p = value;
  // The pointer is kept for Parse to write through, so the variable must outlive its use there.
  // Registering a name again replaces its entry.
  options[std::string(name)] = Option{std::string(usage), p, nullptr, *p};
}

void OptionSet::Int(std::int64_t* p, std::string_view name, std::int64_t value,
                    std::string_view usage) {
  *p = value;
  options[std::string(name)] = Option{std::string(usage), nullptr, p, std::to_string(*p)};
}

ParseResult OptionSet::Parse(std::span<const std::string_view> args) {
  std::size_t i = 0;
  while (i < args.size()) {
    std::string_view arg = args[i];
    // A lone "-" or a word without a dash ends the options and is left unconsumed.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) {
      ++i;  // "--" ends the options and is consumed
      break;
    }
    std::string_view name = arg.substr(dashes);
    if (name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + std::string(arg), i);
    // From here on a failure counts this argument as used; the syntax failure above does not.
    ++i;

    std::string_view value;
    bool hasValue = false;
    // Only the first equals sign splits: -n=a=b gives n the value a=b, and -n= gives it an empty
    // one.
    if (std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    auto found = options.find(name);
    if (found == options.end()) {
      // Reached only when no option of that name is registered, so a program can define its own
      // help or h.
      if (name == "help" || name == "h") return {ParseResult::Outcome::Help, "", i};
      return Fail("flag provided but not defined: -" + std::string(name), i);
    }
    if (!hasValue) {
      if (i == args.size()) return Fail("flag needs an argument: -" + std::string(name), i);
      // Taken whatever it looks like, so "-n -5" reads -5 as the value.
      value = args[i++];
    }

    Option& option = found->second;
    if (option.text != nullptr) {
      *option.text = value;
      continue;
    }
    Integer n = ParseInt(value);
    if (n.error != Integer::Error::None) {
      return Fail("invalid value " + Quote(value) + " for flag -" + std::string(name) + ": " +
                      IntegerErrorText(value, n.error),
                  i);
    }
    *option.integer = n.value;
  }
  return {ParseResult::Outcome::Parsed, "", i};
}

std::string OptionSet::Usage(std::string_view program) const {
  std::string usage = "Usage of ";
  usage.append(program).append(":\n");
  for (const auto& [name, option] : options) {
    usage.append("  -").append(name).append(option.text != nullptr ? " string" : " int");
    usage.append("\n    \t");
    for (char c : option.usage) {
      if (c == '\n') {
        usage.append("\n    \t");
      } else {
        usage += c;
      }
    }
    const std::string& d = option.defaultText;
    // An empty or zero default is left out of the usage text, even for a string option whose
    // default is "0".
    if (!d.empty() && d != "0" && d != "false") {
      usage.append(" (default ").append(option.text != nullptr ? Quote(d) : d).append(")");
    }
    usage += '\n';
  }
  return usage;
}

}  // namespace flags
