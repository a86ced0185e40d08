#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/output_sink.h"

namespace caretaker::cli {

// What --version and --help say about one binary.
struct ProgramDescription {
  std::string_view name;  // "caretaker"
  std::string_view note;  // lines added to the usage text, each ending in a line feed; may be empty
};

// The two runs that answer in plain text for a person instead of a JSON line:
// argument 1 exactly "--version" (one line: program name, release, protocol
// version) or "--help" (the usage text). Writes the text and returns true;
// returns false, having written nothing, for every other argument list. Needs
// no desktop, so it answers the same with or without one.
bool answerInformationRequest(const std::vector<std::string>& arguments, const ProgramDescription& program,
                              OutputSink& out);

// "caretaker 0.1.0 (protocol 1)": the --version line, without its line feed.
std::string versionLine(std::string_view programName);

}  // namespace caretaker::cli
