#pragma once

#include <string>
#include <vector>

namespace caretaker::testing {

struct ProcessResult {
  std::string out;    // everything written to standard output
  std::string err;    // everything written to standard error
  int exitStatus = -1;
  std::string sceneAfter;  // the scene file after the run (sim runs only)
};

// Runs a binary with arguments (argument 0 included), standard input and
// extra environment entries ("NAME=value"); waits for it.
ProcessResult runProcess(const std::vector<std::string>& arguments, const std::string& standardInput,
                         const std::vector<std::string>& environment = {});

// Runs caretaker-sim against a scene: the scene is written to a fresh file,
// CARETAKER_SCENE names it, and the file is read back after the run.
// `arguments` start with the command name.
ProcessResult runSim(const std::string& sceneJson, const std::vector<std::string>& arguments,
                     const std::string& standardInput = "");

// Runs the production binary with no desktop in reach (no display, no
// session or accessibility bus). `arguments` start with the command name.
ProcessResult runCaretaker(const std::vector<std::string>& arguments, const std::string& standardInput = "");

}  // namespace caretaker::testing
