#include "check/rules.h"

#include <algorithm>
#include <array>

namespace check {
namespace {

constexpr std::array<RuleInfo, 22> Table{{
    {Rule::FieldCount, "field-count", Severity::Error, true,
     "a record has another number of fields than the first, or the first has fewer than two",
     "The quiz refuses the whole file at such a record: every record must have as many fields\n"
     "as the first, and the first at least two, a question and its answer. A file exported\n"
     "with semicolons or tabs between its fields is one field a line to the quiz; a note then\n"
     "says which separator the first line seems to use, and --fix writes such a file anew\n"
     "with commas, each field quoted where it must be. No other record of the wrong width\n"
     "has a fix: which field is extra, or missing, only the author knows.\n"
     "\n"
     "Example:\n"
     "  5+5,10\n"
     "  7*8,56,extra        <- three fields, where the first record has two\n"},
    {Rule::BareQuote, "bare-quote", Severity::Error, false,
     "a double quote inside a field that does not start with one",
     "The quiz refuses the whole file there. A field that holds a double quote must be put in\n"
     "double quotes itself, and the quote inside it written twice.\n"
     "\n"
     "Example:\n"
     "  Say \"yes\",yes      <- write it \"Say \"\"yes\"\"\",yes\n"},
    {Rule::QuotedField, "quoted-field", Severity::Error, false,
     "a quoted field that is never closed, or is followed by more than a comma or a line end",
     "The quiz refuses the whole file there. A quoted field ends at a lone double quote, which\n"
     "a comma or the end of the line must follow; a quote that is never closed takes the rest\n"
     "of the file into the field.\n"
     "\n"
     "Example:\n"
     "  \"6*7\" ,42         <- a blank after the closing quote\n"},
    {Rule::Unreadable, "unreadable", Severity::Error, false,
     "the file cannot be opened or read to its end",
     "Nothing after the failure is checked, and the quiz would fail to load the file too. The\n"
     "finding has no place: it is about the whole file, and says the system's reason.\n"
     "\n"
     "Example:\n"
     "  quiz.csv: error: open quiz.csv: no such file or directory [unreadable]\n"},
    {Rule::FileChanged, "file-changed", Severity::Error, false,
     "the file changed while it was checked",
     "A question is compared with an earlier one by reading the earlier one again from the\n"
     "file; when that text is no longer there, a question asked twice may not be found. Check\n"
     "the file again once nothing writes to it.\n"},
    {Rule::ByteOrderMark, "byte-order-mark", Severity::Warning, true,
     "the file starts with a byte-order mark",
     "The quiz takes the mark as part of the first question, which then prints with an\n"
     "invisible character in front of it. Some editors and spreadsheets write one; --fix\n"
     "drops it. A quoted first field after the mark makes the quiz refuse the file for a\n"
     "bare quote, which dropping the mark mends too.\n"
     "\n"
     "Example: a file saved as \"UTF-8 with BOM\".\n"},
    {Rule::NoProblems, "no-problems", Severity::Warning, false, "the file holds no problems",
     "The quiz would ask nothing and count no answer.\n"
     "\n"
     "Example: an empty file, or one of empty lines only.\n"},
    {Rule::TitlesRow, "titles-row", Severity::Warning, false,
     "the first record reads as the titles of columns",
     "A first record of \"question\" and \"answer\", in any letter case, singular or plural,\n"
     "is what a spreadsheet writes above its columns. The quiz has no titles: it asks that\n"
     "record as its first question.\n"
     "\n"
     "Example:\n"
     "  Question,Answer    <- leave it out\n"
     "  5+5,10\n"},
    {Rule::ExtraFields, "extra-fields", Severity::Warning, false,
     "the records have more than two fields",
     "The quiz asks the first field and expects the second; the others are never shown.\n"
     "Reported once a file, at the third field of the first record.\n"
     "\n"
     "Example:\n"
     "  5+5,10,arithmetic\n"},
    {Rule::RepeatedQuestion, "repeated-question", Severity::Warning, false,
     "the same question is asked again",
     "The question, exactly the same text, was asked on an earlier line, which the finding\n"
     "names: a player meets it twice, possibly with another expected answer.\n"
     "\n"
     "Example:\n"
     "  Capital of France?,Paris\n"
     "  Capital of France?,Paris   <- asked on line 1\n"},
    {Rule::QuestionEscape, "question-escape", Severity::Warning, false,
     "the question holds an escape character",
     "Asking the question prints it as it stands: an escape sequence can recolour, retitle or\n"
     "clear the player's terminal. Reported at the first escape character of a question.\n"
     "\n"
     "Example: a question copied from a coloured terminal, \"ESC[1mBold?ESC[0m\".\n"},
    {Rule::QuestionControl, "question-control", Severity::Warning, false,
     "the question holds a control character",
     "Asking the question sends the character to the player's terminal: a carriage return\n"
     "overwrites the line, a bell rings. Tabs and line feeds print as the question means\n"
     "them and are not reported. Reported at the first such character of a question.\n"},
    {Rule::EmptyAnswer, "empty-answer", Severity::Warning, false, "the answer is empty",
     "The quiz does not take an empty line as an answer, so no typed answer can match.\n"
     "\n"
     "Example:\n"
     "  5+5,\n"},
    {Rule::BlankAnswer, "blank-answer", Severity::Warning, false, "the answer is only blanks",
     "The quiz drops the blanks of a typed line and does not take an empty one, so no typed\n"
     "answer can match. Blanks are the 25 characters Unicode calls white space.\n"},
    {Rule::AnswerLeadingBlank, "answer-leading-blank", Severity::Warning, true,
     "the answer starts with a blank",
     "The quiz drops the blanks around a typed answer, so no typed answer can match one that\n"
     "starts with a blank. Where the answer is one word, --fix drops the blanks around it;\n"
     "an answer of more words is only told, since which words were meant is not known.\n"
     "\n"
     "Example:\n"
     "  5+5, 10            <- expects \" 10\"\n"},
    {Rule::AnswerTrailingBlank, "answer-trailing-blank", Severity::Warning, true,
     "the answer ends with a blank",
     "The quiz drops the blanks around a typed answer, so no typed answer can match one that\n"
     "ends with a blank. Where the answer is one word, --fix drops the blanks around it.\n"
     "\n"
     "Example:\n"
     "  5+5,\"10 \"\n"},
    {Rule::AnswerWords, "answer-words", Severity::Warning, false, "the answer is two words or more",
     "A typed line of two words ends the quiz with an error, so no typed answer can match.\n"
     "\n"
     "Example:\n"
     "  Colour of the sky?,light blue\n"},
    {Rule::AnswerNotUtf8, "answer-not-utf8", Severity::Warning, false,
     "the answer is not valid UTF-8",
     "A typed answer is always valid UTF-8, so none can match. The file was most likely saved\n"
     "in another encoding, such as Latin-1.\n"},
    {Rule::AnswerControl, "answer-control", Severity::Warning, false,
     "the answer holds a control character",
     "Few players know how to type one. Reported at the first.\n"},
    {Rule::MemoryExhausted, "memory-exhausted", Severity::Warning, false,
     "no memory is left to remember the questions",
     "From there on, a question asked again is not found. Reported once, where it happened.\n"
     "A file read once, such as a pipe, keeps its questions' texts to compare them, within\n"
     "32 MiB: past that, this warning.\n"
     "Questions of 16 MiB or more, those beyond the first 512 GiB of a file, and those first\n"
     "asked past line 4294967295 are never compared.\n"},
    {Rule::QuestionNotUtf8, "question-not-utf8", Severity::Warning, false,
     "the question is not valid UTF-8",
     "The player's terminal shows the question garbled: the file was most likely saved in\n"
     "another encoding, such as Latin-1. Reported at the first byte that is not part of a\n"
     "character.\n"},
    {Rule::FixFailed, "fix-failed", Severity::Error, false,
     "the file could not be written with its fixes",
     "--fix writes the mended file beside the old one, flushes it to the disk and renames it\n"
     "over the old one, keeping its owner, group, attributes and permissions. A failure at any\n"
     "step (no room, no permission to write in the folder, a read-only file, the file changed\n"
     "since it was read) leaves the file as it was, byte for byte; the finding says which step\n"
     "failed, and why.\n"
     "\n"
     "Example:\n"
     "  quiz.csv: error: the fixes are not written, and the file is left as it was: write\n"
     "  .quiz.csv.Xk3v9QpL2m0a.tmp: no space left on device [fix-failed]\n"},
}};

}  // namespace

std::span<const RuleInfo> Rules() { return Table; }

const RuleInfo& InfoOf(Rule rule) { return Table[static_cast<std::size_t>(rule)]; }

std::optional<Rule> RuleNamed(std::string_view name) {
  auto found =
      std::find_if(Table.begin(), Table.end(), [&](const RuleInfo& r) { return r.name == name; });
  if (found == Table.end()) return std::nullopt;
  return found->rule;
}

std::string_view SeverityName(Severity severity) {
  static constexpr std::string_view names[] = {"error", "warning", "note"};
  return names[static_cast<std::size_t>(severity)];
}

// The table is in the order of the enumeration, so that InfoOf needs no
// search.
static_assert([] {
  for (std::size_t i = 0; i < Table.size(); ++i) {
    if (static_cast<std::size_t>(Table[i].rule) != i) return false;
  }
  return Table.size() == static_cast<std::size_t>(Rule::FixFailed) + 1;
}());

}  // namespace check
