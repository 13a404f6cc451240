// quiz: asks the questions of a problem file against a time limit and prints
// how many were answered right.

#include "main/config_flags.h"
#include "main/read_csv.h"
#include "main/settings.h"
#include "main/start_timer.h"
#include "platform/io.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  platform::Init();
  init(argc, argv);

  platform::OpenResult opened = platform::OpenForReading(file);
  if (opened.error) platform::Fatal("Could not open file", *opened.error);
  platform::FdReader problemFile(opened.fd.Get(), file);
  quiz::Quiz q = ReadCSV(problemFile);

  quizTimer timer;
  StartWatcher(StartTimer(platform::Stdout(), platform::Stdin(), timer), q);
  q.Run(platform::Stdout(), platform::Stdin());
  // Ends at once: the watcher may still be waiting, and nothing waits for it.
  platform::DiscardTypedInput();
  platform::Exit(0);
}
