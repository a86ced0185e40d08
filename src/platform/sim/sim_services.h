#pragma once

#include "platform/platform.h"
#include "platform/sim/sim_state.h"

namespace caretaker::platform::sim {

class SimWorkspace : public Workspace {
 public:
  explicit SimWorkspace(SimState& s) : state_(s) {}
  std::optional<RunningApplication> frontmostApplication() override;
  std::optional<RunningApplication> runningApplication(std::int32_t pid) override;

 private:
  SimState& state_;
};

class SimProcessInfo : public ProcessInfo {
 public:
  explicit SimProcessInfo(SimState& s) : state_(s) {}
  std::int32_t processIdentifier() override;
  HelperIdentity helperIdentity() override;

 private:
  SimState& state_;
};

class SimSecureInput : public SecureInput {
 public:
  explicit SimSecureInput(SimState& s) : state_(s) {}
  bool isSecureEventInputEnabled() override;

 private:
  SimState& state_;
};

class SimPasteboard : public Pasteboard {
 public:
  explicit SimPasteboard(SimState& s) : state_(s) {}
  std::int64_t prepareForNewContentsCurrentHostOnly() override;
  bool setString(std::u16string_view text, std::string_view type) override;
  bool setData(std::string_view bytes, std::string_view type) override;
  std::optional<std::vector<std::string>> types() override;
  std::optional<std::u16string> stringForType(std::string_view type) override;

 private:
  json& board();
  SimState& state_;
};

class SimKeyboardEvents : public KeyboardEvents {
 public:
  explicit SimKeyboardEvents(SimState& s) : state_(s) {}
  std::unique_ptr<EventSource> createEventSource(EventSourceState state) override;
  std::unique_ptr<KeyEvent> createKeyboardEvent(const EventSource& source, std::uint16_t keyCode,
                                                bool keyDown) override;
  bool post(KeyEvent& event, std::int32_t tap) override;
  bool keyState(EventSourceState state, std::uint16_t keyCode) override;

 private:
  void deliver(const KeyEvent& event);
  SimState& state_;
};

class SimHidSystem : public HidSystem {
 public:
  explicit SimHidSystem(SimState& s) : state_(s) {}
  std::uint32_t getMatchingService(std::string_view serviceClass) override;
  std::int32_t open(std::uint32_t service, std::uint32_t connectType, std::uint32_t& connection) override;
  std::int32_t getModifierLockState(std::uint32_t connection, std::int32_t selector, bool& state) override;
  std::int32_t setModifierLockState(std::uint32_t connection, std::int32_t selector, bool state) override;
  void close(std::uint32_t connection) override;
  void release(std::uint32_t service) override;

 private:
  json& hid();
  SimState& state_;
  int gets_ = 0;
  int sets_ = 0;
};

// Never blocks: a pause is recorded and advances a virtual clock.
class SimClock : public Clock {
 public:
  explicit SimClock(SimState& s) : state_(s) {}
  std::int64_t nowNanoseconds() override { return state_.virtualNanos; }
  void sleep(double seconds) override;

 private:
  SimState& state_;
};

}  // namespace caretaker::platform::sim
