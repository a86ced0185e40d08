#pragma once

namespace caretaker::cli {

// Makes descriptors 0, 1 and 2 safe to use before anything else is opened:
// a closed one is opened on /dev/null, so that no connection the run opens
// later takes its number (a response written to descriptor 1 would then go
// into that connection). Ignores SIGPIPE: a caller that stops reading the
// response must not end the run with a signal; the failed write is simply
// dropped. Call first thing in main.
void makeStandardStreamsSound();

}  // namespace caretaker::cli
