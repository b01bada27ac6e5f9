// Running another program directly, without a shell: its arguments reach
// it exactly as given, so no text of a message or a setting is ever read
// as a command.
#pragma once

#include <string>
#include <vector>

namespace rp::platform {

struct ProgramResult {
  // The program's exit code; -1 when it could not be started, was killed
  // by a signal or ran out of time (error then says which).
  int exit_code = -1;
  std::string out;    // what it wrote on standard output
  std::string error;  // what it wrote on standard error, or why it did not run
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs program (looked up in PATH when it holds no "/") with args,
  // standard input empty, and waits for it to end.
  virtual ProgramResult Run(const std::string& program, const std::vector<std::string>& args) = 0;
};

// Runs programs as child processes of this one; a program still running
// after timeout_ms is killed.
class PosixProgramRunner : public ProgramRunner {
 public:
  explicit PosixProgramRunner(int timeout_ms = 20000) : timeout_ms_(timeout_ms) {}
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override;

 private:
  int timeout_ms_;
};

// The full path of program as PATH finds it (program itself when it holds
// a "/" and is executable); empty when there is none.
std::string FindProgram(const std::string& program);

}  // namespace rp::platform
