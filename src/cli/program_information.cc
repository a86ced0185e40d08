#include "cli/program_information.h"

// The build passes the project's release and the protocol version set beside
// it; a stray build that does not (a fuzz target) still compiles.
#ifndef CARETAKER_RELEASE
#define CARETAKER_RELEASE "unknown"
#endif
#ifndef CARETAKER_PROTOCOL
#define CARETAKER_PROTOCOL "unknown"
#endif

namespace caretaker::cli {
namespace {

std::string usage(const ProgramDescription& program) {
  const std::string name(program.name);
  return "Usage: " + name + " COMMAND [PAYLOAD-JSON | --payload-stdin]\n"
         "       " + name + " --version | --help\n"
         "\n"
         "Runs one command on another application's text and prints one JSON line on\n"
         "standard output: the outcome is in that line; the exit status is always 0.\n"
         "\n"
         "Commands:\n"
         "  permission-status, secure-input-status         what the helper may do now\n"
         "  describe-frontmost-application                 the application in front\n"
         "  get-focused-element, describe-focused-element  the focused text element\n"
         "  get-selection, set-selection                   its selection\n"
         "  insert-text, replace-selection                 write through accessibility\n"
         "  write-pasteboard, trigger-paste-shortcut       clipboard, then guarded paste\n"
         "  type-text                                      type text as key presses\n"
         "  get-caps-lock-state, set-caps-lock-state       caps lock\n"
         "\n"
         "The payload is one JSON object, such as '{\"text\":\"hello\"}': argument 2\n"
         "itself, or standard input read to its end when argument 2 is --payload-stdin.\n"
         "Send dictated text on standard input: arguments are visible to other processes.\n" +
         std::string(program.note) +
         "\n"
         "Reference: man caretaker; protocol.md among the installed documents\n"
         "(/usr/share/doc/caretaker/ from the package, docs/ in the source).\n";
}

}  // namespace

std::string versionLine(std::string_view programName) {
  return std::string(programName) + " " CARETAKER_RELEASE " (protocol " CARETAKER_PROTOCOL ")";
}

bool answerInformationRequest(const std::vector<std::string>& arguments, const ProgramDescription& program,
                              OutputSink& out) {
  if (arguments.size() < 2) return false;
  if (arguments[1] == "--version") {
    out.write(versionLine(program.name) + "\n");
    return true;
  }
  if (arguments[1] == "--help") {
    out.write(usage(program));
    return true;
  }
  return false;
}

}  // namespace caretaker::cli
