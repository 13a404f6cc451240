/*
 * Finds a format by name and drives its writer, gathering the output into large writes. Report's
 * constructor makes the writer and lets it open the output in the buffer; Add and Summarize append
 * to the same buffer, and once it holds a whole piece, Flush passes the whole pieces on. Finish
 * comes last, as it alone writes out a remainder shorter than a piece.
 */
#include "report/format.h"

#include <algorithm>
#include <array>
#include <utility>

namespace report {

// The writers, one file each.
std::unique_ptr<Format> MakeText();
std::unique_ptr<Format> MakeJson();
std::unique_ptr<Format> MakeSarif();
std::unique_ptr<Format> MakeGithub();

namespace {

constexpr std::array<FormatInfo, 4> Table{{
    {"text", "", MakeText},
    {"json", "JSON Lines", MakeJson},
    {"sarif", "", MakeSarif},
    {"github", "", MakeGithub},
}};

// The output is written out in pieces of this size, a pipe's capacity: a
// larger write waits for the reader more than once.
constexpr std::size_t Piece = std::size_t{64} << 10;

}  // namespace

std::span<const FormatInfo> Formats() { return Table; }

const FormatInfo* FormatNamed(std::string_view name) {
  auto found =
      std::find_if(Table.begin(), Table.end(), [&](const FormatInfo& f) { return f.name == name; });
  return found == Table.end() ? nullptr : &*found;
}

std::string FormatNames(bool notes) {
  std::string names;
  for (std::size_t i = 0; i < Table.size(); ++i) {
    if (i > 0) names += i + 1 == Table.size() ? " or " : ", ";
    names += Table[i].name;
    if (notes && !Table[i].note.empty()) names.append(" (").append(Table[i].note).append(")");
  }
  return names;
}

Report::Report(const FormatInfo& format, platform::Writer& out,
               std::function<void(const std::string&)> writeFailed)
    : format(format.make()), out(out), writeFailed(std::move(writeFailed)) {
  // The parameter hides the member of the same name, hence this->.
  this->format->Start(buffer);
}

void Report::Add(const check::Finding& f, Against against) {
  format->Add(buffer, f, against);
  if (buffer.Text().size() >= Piece) Flush(Piece);
}

void Report::Summarize(const FileSummary& summary) {
  format->Summarize(buffer, summary);
  if (buffer.Text().size() >= Piece) Flush(Piece);
}

void Report::Finish() {
  format->Finish(buffer);
  Flush(1);
}

void Report::Flush(std::size_t piece) {
  std::string_view text = buffer.Text();
  // With 150000 bytes and a piece of 65536, whole is 131072 and 18928 bytes stay for later; a
  // piece of 1 leaves nothing.
  std::size_t whole = text.size() - text.size() % piece;
  if (whole == 0) return;
  if (std::optional<std::string> error = out.Write(text.substr(0, whole))) writeFailed(*error);
  // Only after the write: text views the buffer's own bytes, which Drop moves.
  buffer.Drop(whole);
}

}  // namespace report
