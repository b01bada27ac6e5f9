// Runs a program with arguments and standard input, and collects its exit
// status and output. For tests of the command-line program.
#pragma once

#include <string>
#include <vector>

namespace rp::test {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdin_data = "");

}  // namespace rp::test
