#pragma once

#include <string>

#include "platform/pasteboard.h"
#include "platform/process_info.h"
#include "platform/workspace.h"

namespace caretaker::platform::macos {

// The general pasteboard. Type names go to the platform as strings; a type
// name the platform hands back that is not valid Unicode is left out.
class MacPasteboard : public Pasteboard {
 public:
  std::int64_t prepareForNewContentsCurrentHostOnly() override;
  bool setString(std::u16string_view text, std::string_view type) override;
  bool setData(std::string_view bytes, std::string_view type) override;
  std::optional<std::vector<std::string>> types() override;
  std::optional<std::u16string> stringForType(std::string_view type) override;
};

// The workspace's frontmost and running applications.
class MacWorkspace : public Workspace {
 public:
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override;
};

// The main bundle and the process: a helper run outside a bundle has no
// bundle identifier; its bundle path is its executable's folder.
class MacProcessInfo : public ProcessInfo {
 public:
  explicit MacProcessInfo(std::string argument0) : argument0_(std::move(argument0)) {}
  std::int32_t processIdentifier() override;
  HelperIdentity helperIdentity() override;

 private:
  std::string argument0_;
};

}  // namespace caretaker::platform::macos
