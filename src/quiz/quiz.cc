#include "quiz/quiz.h"

#include <string>

namespace quiz {

void Quiz::Run(platform::Writer& w, platform::Reader& r) {
  for (problem::Problem p : problems) {
    p.AskQuestion(w);
    if (p.CheckAnswer(r)) rightAnswers.fetch_add(1);
  }
  PrintResults(w);
}

void Quiz::PrintResults(platform::Writer& w) const {
  std::string line = "You got ";
  line.append(std::to_string(rightAnswers.load())).append(" questions right!\n");
  // The result is the last word, whether or not it could be written.
  (void)w.Write(line);
}

}  // namespace quiz
