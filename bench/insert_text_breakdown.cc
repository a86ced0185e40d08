// Where one caretaker-sim "insert-text" run spends its time, phase by phase.
// The run is the binary's own sequence (SimPlatform::load, cli::run,
// SimPlatform::save) in a fresh process, as caretaker-sim does it; each phase
// reports its wall time, its page faults and every allocation of 1 MiB or
// more (each is one copy, or one growth step, of a value-sized buffer). After
// the run the parts of loading and saving are timed again on their own, in
// the now warm process (the heap is already grown), to split them.
//   usage: insert_text_breakdown SCENE     (one JSON line; run it once per sample)
// SCENE is copied to a temporary file first (by the kernel: nothing of it
// enters this process's heap before the run) and left untouched. Its focused
// field is "subject" (bench/make_field_scene.py writes such scenes).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bench_fixtures.h"
#include "cli/run.h"
#include "platform/sim/sim_platform.h"

namespace {

// Allocations of at least this size are recorded.
constexpr std::size_t kLarge = 1 << 20;
bool recording = false;
std::vector<std::size_t> largeAllocations;  // reserved up front: never grows while recording

void* allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (recording && size >= kLarge && largeAllocations.size() < largeAllocations.capacity()) {
    largeAllocations.push_back(size);
  }
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace caretaker;
using Clock = std::chrono::steady_clock;
using platform::sim::json;
using platform::sim::SimPlatform;

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string phases;

template <typename F>
void timed(const char* name, F&& f) {
  largeAllocations.clear();
  recording = true;
  const long faults = minorFaults();
  const auto start = Clock::now();
  f();
  const auto stop = Clock::now();
  const long faulted = minorFaults() - faults;
  recording = false;
  char head[160];
  std::snprintf(head, sizeof head, "%s{\"name\":\"%s\",\"ms\":%.3f,\"pageFaults\":%ld,\"largeAllocationsMiB\":[",
                phases.empty() ? "" : ",", name, std::chrono::duration<double, std::milli>(stop - start).count(),
                faulted);
  phases += head;
  for (std::size_t i = 0; i < largeAllocations.size(); ++i) {
    char size[32];
    std::snprintf(size, sizeof size, "%s%.1f", i ? "," : "", static_cast<double>(largeAllocations[i]) / (1 << 20));
    phases += size;
  }
  phases += "]}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: insert_text_breakdown SCENE\n");
    return 2;
  }
  largeAllocations.reserve(4096);
  const std::string path = "/tmp/caretaker-breakdown-" + std::to_string(::getpid()) + ".json";
  std::filesystem::copy_file(argv[1], path, std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::string> arguments{"caretaker-sim", "insert-text", bench::insertPayload()};
  const long faultsBeforeRun = minorFaults();

  std::unique_ptr<SimPlatform> platform;
  timed("load", [&] { platform = SimPlatform::load(path); });
  const auto* field = platform->state().element("subject");
  const std::size_t units = field && field->text && field->text->value ? field->text->value->size() : 0;
  cli::StringSink line;
  timed("command", [&] { cli::run(arguments, [] { return std::string(); }, line, *platform); });
  timed("save", [&] { platform->save(path); });
  const int valueReads = platform->state().element("subject")->reads["AXValue"];

  // The parts, warm.
  std::string text;
  timed("warm load.readFile", [&] { text = readFile(path); });
  json parsed;
  timed("warm load.jsonParse", [&] { parsed = json::parse(text); });
  json document;
  timed("warm save.toJson", [&] { document = platform->state().toJson(); });
  std::string dumped;
  timed("warm save.dump", [&] { dumped = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; });
  timed("warm save.writeFile", [&] { writeFile(path + ".copy", dumped); });
  std::remove((path + ".copy").c_str());
  std::remove(path.c_str());

  const bool success = line.text.find("\"success\":true") != std::string::npos;
  std::printf("{\"fieldUnits\":%zu,\"success\":%s,\"axValueReads\":%d,\"faultsBeforeRun\":%ld,\"phases\":[%s]}\n", units,
              success ? "true" : "false", valueReads, faultsBeforeRun, phases.c_str());
  return success ? 0 : 1;
}
