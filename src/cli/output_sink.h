#pragma once

#include <string>
#include <string_view>

namespace caretaker::cli {

// Where the response line goes: standard output in production, a string in tests.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// Writes to a file descriptor, retrying short writes; errors are dropped
// (there is nobody left to tell).
class FdSink : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

class StringSink : public OutputSink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace caretaker::cli
