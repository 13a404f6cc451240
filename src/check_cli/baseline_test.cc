/*
 * Writes a baseline of awkward names and questions to a real file, reads it back and asks it about
 * the same findings, so that Text and Read are checked against each other. Keeps uses entries up,
 * so the order of the questions put to it matters. A second test needs no file and checks how
 * paths are made relative to the baseline's folder.
 */
#include "check_cli/baseline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/scratch_folder.h"

namespace {

using Baselines = test_support::ScratchFolder;

check::Finding About(check::Rule rule, std::string_view question) {
  check::Finding f;
  f.rule = rule;
  f.question = question;
  return f;
}

// Whatever a question or a name holds, its entry is one line, read back as
// it was written.
TEST_F(Baselines, AnEntryIsOneLineReadBackAsWritten) {
  const std::string odd[] = {"tab\there",
                             "line\nfeed",
                             "back\\slash",
                             "cr\r",
                             "\x1B[2J",
                             "\xFF\xFE not UTF-8",
                             "C1 \xC2\x85 next line",
                             "\\x41 as written",
                             "",
                             "#hash",
                             "caf\xC3\xA9"};
  cli::Baseline written(dir.string() + "/");
  for (const std::string& s : odd) {
    written.Add(s.empty() ? "empty.csv" : s, About(check::Rule::AnswerWords, s));
  }
  std::string text = written.Text();
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // The 11 strings make 11 entries beside three other lines, 14 in all; a line feed left unescaped
  // would raise the count.
  EXPECT_EQ(lines, 3 + std::size(odd));
  std::string path = (dir / "kept.txt").string();
  std::ofstream(path, std::ios::binary) << text;
  std::string error;
  std::optional<cli::Baseline> read = cli::Baseline::Read(path, dir.string() + "/", error);
  ASSERT_TRUE(read) << error;
  for (const std::string& s : odd) {
    SCOPED_TRACE(s);
    std::string file = s.empty() ? "empty.csv" : s;
    EXPECT_TRUE(read->Keeps(file, About(check::Rule::AnswerWords, s)));
    // The line above used up the one entry, so the same finding is no longer kept back.
    EXPECT_FALSE(read->Keeps(file, About(check::Rule::AnswerWords, s)));
    EXPECT_FALSE(read->Keeps(file, About(check::Rule::AnswerControl, s)));
  }
  EXPECT_EQ(read->Text(), text);
}

// Entries name a file by its path from the baseline's folder.
TEST(Baseline, NamesAFileFromItsFolder) {
  cli::Baseline baseline("/repo/quizzes/");
  EXPECT_EQ(baseline.EntryName("/repo/quizzes/week/a.csv"), "week/a.csv");
  EXPECT_EQ(baseline.EntryName("/repo/other/a.csv"), "../other/a.csv");
  // The folder's letters begin this path too, but quizzesx is another folder, so comparing letters
  // alone is not enough.
  EXPECT_EQ(baseline.EntryName("/repo/quizzesx/a.csv"), "../quizzesx/a.csv");
  EXPECT_EQ(baseline.EntryName("/a.csv"), "../../a.csv");
}

}  // namespace
