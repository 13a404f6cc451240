#pragma once

// quiz-check run in a folder of its own, with the files each test writes.

#include <string>
#include <utility>
#include <vector>

#include "process.h"

namespace check_e2e {

class CheckProgram : public e2e::InFolder {
 protected:
  e2e::Result Check(std::vector<std::string> args, std::string input = "") {
    return e2e::Run(CheckInvocation(std::move(args), std::move(input)));
  }
  // With the injection library failing the calls that fault names.
  e2e::Result CheckWithFault(std::vector<std::string> args, const std::string& fault) {
    e2e::Invocation how = CheckInvocation(std::move(args), "");
    how.env = {"QUIZ_TEST_FAIL=" + fault, "LD_PRELOAD=" INJECT_LIBRARY,
               "ASAN_OPTIONS=verify_asan_link_order=0"};
    return e2e::Run(how);
  }
  e2e::Invocation CheckInvocation(std::vector<std::string> args, std::string input) {
    e2e::Invocation how;
    how.program = e2e::CheckProgram();
    how.args = std::move(args);
    how.input = std::move(input);
    how.cwd = dir;
    return how;
  }
  e2e::Result Quiz(std::vector<std::string> args) {
    e2e::Invocation how;
    how.args = std::move(args);
    how.cwd = dir;
    return e2e::Run(how);
  }
};

}  // namespace check_e2e
