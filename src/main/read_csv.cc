/*
 * Moves the loaded problems into a new quiz, or ends the process on a load error.
 */
#include "main/read_csv.h"

#include "platform/process.h"
#include "problem/load.h"

quiz::Quiz ReadCSV(platform::Reader& reader) {
  problem::LoadedProblems loaded = problem::ReadProblems(reader);
  if (loaded.error) platform::Fatal("Error reading CSV:", *loaded.error);
  return quiz::Quiz(std::move(loaded.problems));
}
