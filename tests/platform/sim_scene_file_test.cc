/*
 * Checks how scene files are locked, read, validated and replaced on disk. Some tests run the
 * simulator binary as a child process that finds its scene through CARETAKER_SCENE, then compare
 * its JSON response with what is left in the folder. Others call the scene classes directly, where
 * a lock, a process id or a thrown SceneError has to be under the test's own control. The fixture
 * gives each of its tests a new folder, so counting directory entries reveals leftover temporary
 * files. The nesting and number tests need no folder, because they parse text in memory.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "mutation/field_scenes.h"
#include "platform/sim/scene_file.h"
#include "platform/sim/sim_platform.h"
#include "support/process_runner.h"

extern char** environ;

namespace caretaker::testing {
namespace {

using nlohmann::json;
using platform::sim::LockedSceneFile;
using platform::sim::SceneError;
using platform::sim::SimPlatform;
using platform::sim::SimState;

// A file that can't be opened reads as an empty string, the same as an empty file, so callers
// compare against expected content to notice a missing one.
std::string readFile(const std::string& path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a child process is started on it. An existing file is truncated and keeps its mode.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type bits and keeps the permission bits.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A depth of 2 gives {"a":{"a":1}}: the innermost value is a number, so the depth counts objects
// alone.
std::string nestedObjects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

// A fresh folder for scene files, removed afterwards.
class SceneFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/caretaker-scene-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  // remove_all deletes links themselves without following them, so links made by a test don't
  // extend the removal to their targets.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string at(const std::string& name) const { return folder_ + "/" + name; }

  ProcessResult runAt(const std::string& scenePath, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{CARETAKER_SIM_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, "", {"CARETAKER_SCENE=" + scenePath});
  }

  std::string folder_;
};

// Parsing without exceptions turns malformed output into a discarded value. The newline count is
// checked first and prints the raw output on failure.
json parseLine(const std::string& out) {
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  return json::parse(out, nullptr, false);
}

// Many runs on one scene at once: each waits its turn, none loses another's
// insert.
TEST_F(SceneFolder, ParallelRunsOnOneSceneLoseNoUpdate) {
  constexpr int kRuns = 16;
  const std::string scene = at("scene.json");
  writeFile(scene, singleLineField("", json::array({0, 0})).dump());
  const std::string environment = "CARETAKER_SCENE=" + scene;

  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    const std::string word = "word" + std::to_string(i);
    const std::string payload = json{{"text", word}}.dump();
    const std::string outPath = at("out" + std::to_string(i));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each child's standard output goes to its own file, so responses can't interleave and no pipe
    // has to be drained while the others are still running.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(CARETAKER_SIM_BINARY), const_cast<char*>("insert-text"),
                            const_cast<char*>(payload.c_str()), nullptr};
    std::vector<char*> envp;
    // An inherited CARETAKER_SCENE is dropped before the test's own is appended. With two entries
    // of the same name, a child might look up the wrong one.
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("CARETAKER_SCENE=", 0) != 0) envp.push_back(*e);
    envp.push_back(const_cast<char*>(environment.c_str()));
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, CARETAKER_SIM_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    children.push_back(child);
  }
  // Waiting starts after the last spawn, which lets the runs overlap and compete for the scene.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A run that reports an error can still exit with 0, so the exit status alone doesn't show that
  // the insert worked.
  for (int i = 0; i < kRuns; ++i) {
    const json response = parseLine(readFile(at("out" + std::to_string(i))));
    EXPECT_EQ(response.value("success", false), true) << "run " << i << ": " << response.dump();
  }
  const json after = json::parse(readFile(scene));
  const std::string value = after["elements"]["field"]["text"]["value"].get<std::string>();
  // The trailing space is part of the search: without it, "word1" would also be found inside
  // "word10" and hide a lost update.
  for (int i = 0; i < kRuns; ++i)
    EXPECT_NE(value.find("word" + std::to_string(i) + " "), std::string::npos) << "word" << i << " lost: " << value;
  // Nothing is left behind beside the scene but the responses.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, static_cast<std::size_t>(kRuns + 1));
}

// A run that waited for the lock while another run replaced the scene reads
// the replacement, not the file it first opened.
TEST_F(SceneFolder, ARunWaitingForTheLockReadsTheSceneWrittenMeanwhile) {
  const std::string scene = at("scene.json");
  writeFile(scene, "old");
  // A flock lock belongs to the open file description, so this descriptor conflicts with a
  // separate open of the same file even within one process. That lets a thread stand in for a
  // second run.
  const int holder = ::open(scene.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  std::string seen;
  std::thread waiter([&] { seen = LockedSceneFile(scene, "scene file").takeText(); });
  // The waiter has opened the old file and is waiting on it (or will open the
  // new one: either way it must read "new").
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The new text must be in place before the close below releases the lock. In the other order the
  // waiter could get the lock early and correctly read "old".
  platform::sim::replaceFile(scene, 0600, "scene file", [](const platform::sim::FileWriter& out) { out("new"); });
  ::close(holder);
  // The join also makes it valid to read seen here, since the thread writes it without other
  // synchronisation.
  waiter.join();
  EXPECT_EQ(seen, "new");
}

TEST_F(SceneFolder, ARunGivesUpWaitingForALockHeldTooLong) {
  const std::string scene = at("scene.json");
  writeFile(scene, "{}");
  const int holder = ::open(scene.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  try {
    // The second argument is the label that starts the error message, and the third is the longest
    // wait, which the message repeats as "100 ms".
    LockedSceneFile file(scene, "scene file " + scene, std::chrono::milliseconds(100));
    ADD_FAILURE() << "the lock was taken twice";
  } catch (const SceneError& e) {
    EXPECT_EQ(std::string(e.what()), "scene file " + scene + ": still in use by another run after 100 ms");
  }
  ::close(holder);
}

TEST_F(SceneFolder, TheWriteBackKeepsTheScenesPermissions) {
  // The read-only mode comes last because the file is reused: an ordinary user's writeFile could
  // not reopen a 0444 scene in a following round.
  for (const mode_t mode : {0600, 0640, 0444}) {
    SCOPED_TRACE(mode);
    const std::string scene = at("scene.json");
    writeFile(scene, R"({"trusted": true})");
    ASSERT_EQ(::chmod(scene.c_str(), mode), 0);
    const ProcessResult r = runAt(scene, {"permission-status"});
    EXPECT_NE(r.out.find(R"("success":true)"), std::string::npos) << r.out;
    EXPECT_EQ(modeOf(scene), mode);
    // The starting text lacks this word, so finding it proves the scene was written back.
    // Otherwise an untouched file would pass the mode check too.
    EXPECT_NE(readFile(scene).find("isProcessTrusted"), std::string::npos);
  }
}

// A link or file planted at the name the write-back used to take is neither
// followed nor overwritten.
TEST_F(SceneFolder, APlantedLinkAtTheOldTemporaryNameIsNotFollowed) {
  const std::string scene = at("scene.json");
  const std::string victim = at("victim");
  writeFile(scene, R"({"trusted": true})");
  writeFile(victim, "keep");
  // The name contains this process's id, so the save has to happen in this process; a child run
  // would have a different id.
  const std::string oldTemporary = scene + ".tmp." + std::to_string(::getpid());
  std::filesystem::create_symlink(victim, oldTemporary);

  auto desktop = SimPlatform::load(scene);
  desktop->state().scene["trusted"] = false;
  desktop->save(scene);
  desktop.reset();

  EXPECT_EQ(readFile(victim), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(oldTemporary));
  EXPECT_EQ(json::parse(readFile(scene))["trusted"], false);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++entries;
  // The three entries are the scene, the victim and the planted link.
  EXPECT_EQ(entries, 3u);  // no temporary file left over
}

// A scene or value file reached through a link: the link's target gets the
// new content, and the link stays.
TEST_F(SceneFolder, AWriteBackThroughALinkReplacesItsTargetAndKeepsTheLink) {
  std::filesystem::create_directory(at("real"));
  // The caret starts at offset 2, after "Hi". Inserting "there" adds a space on both sides, 7
  // characters in all, so the selection checked below is 2 + 7 = 9 with length 0.
  json scene = singleLineField("", json::array({2, 0}));
  textModelOf(scene).erase("value");
  // The relative name has to resolve beside the real scene, not beside the link to it: the outer
  // folder holds no field.txt.
  textModelOf(scene)["valueFile"] = "field.txt";
  writeFile(at("real/scene.json"), scene.dump());
  writeFile(at("real/field-data.txt"), "Hi");
  std::filesystem::create_symlink("field-data.txt", at("real/field.txt"));
  ASSERT_EQ(::chmod(at("real/scene.json").c_str(), 0640), 0);
  std::filesystem::create_symlink(at("real/scene.json"), at("scene.json"));

  const ProcessResult r = runAt(at("scene.json"), {"insert-text", R"({"text":"there"})"});
  EXPECT_NE(r.out.find(R"("success":true)"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_symlink(at("scene.json")));
  EXPECT_TRUE(std::filesystem::is_symlink(at("real/field.txt")));
  EXPECT_EQ(readFile(at("real/field-data.txt")), "Hi there ");
  EXPECT_EQ(json::parse(readFile(at("real/scene.json")))["elements"]["field"]["text"]["selection"],
            json::array({9, 0}));
  EXPECT_EQ(modeOf(at("real/scene.json")), 0640u);
}

TEST_F(SceneFolder, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  std::filesystem::create_directory(at("folder"));
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain blocking open would hang the run.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(at("nowhere"), at("dangling"));
  struct Case {
    std::string scene;
    std::string message;
  };
  const std::vector<Case> cases = {
      {at("folder"), "scene file " + at("folder") + ": is a folder"},
      {at("fifo"), "scene file " + at("fifo") + ": is not a regular file"},
      {"/dev/null", "scene file /dev/null: is not a regular file"},
      {at("dangling"), "scene file " + at("dangling") + ": is a link that leads nowhere (No such file or directory)"},
  };
  // Refusals arrive as an ordinary JSON response, with exit status 0 and nothing on standard
  // error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    const ProcessResult r = runAt(c.scene, {"permission-status"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    const json response = parseLine(r.out);
    EXPECT_EQ(response.value("reason", ""), "unexpected_error") << r.out;
    EXPECT_EQ(response.value("message", ""), c.message) << r.out;
  }
}

TEST_F(SceneFolder, AValueFileThatIsNotARegularFileIsRefused) {
  std::filesystem::create_directory(at("folder"));
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  for (const std::string name : {"folder", "fifo"}) {
    SCOPED_TRACE(name);
    json scene = singleLineField("", json::array({0, 0}));
    textModelOf(scene).erase("value");
    textModelOf(scene)["valueFile"] = name;
    writeFile(at("scene.json"), scene.dump());
    const ProcessResult r = runAt(at("scene.json"), {"insert-text", R"({"text":"hello"})"});
    const json response = parseLine(r.out);
    EXPECT_EQ(response.value("reason", ""), "unexpected_error") << r.out;
    // Matching stops after "is ", so one check covers both the folder and the FIFO wording.
    EXPECT_NE(response.value("message", "").find("value file " + at(name) + ": is "), std::string::npos) << r.out;
  }
}

TEST(SceneNesting, NestingUpToTheLimitLoadsAndWritesBackDeeperIsAnError) {
  const std::size_t limit = platform::sim::kMaxSceneNesting;
  struct Case {
    const char* name;
    std::string scene;
    bool loads;
  };
  // The outer object counts as a level, so limit - 1 brackets inside it reach the limit exactly:
  // with 512, that is 511 + 1. Brackets inside strings don't count, and an escaped quote must not
  // end the string, or the 100000 braces after it would be counted as nesting.
  const std::vector<Case> cases = {
      {"at the limit", R"({"extra":)" + nested(limit - 1) + "}", true},
      {"one deeper", R"({"extra":)" + nested(limit) + "}", false},
      {"objects at the limit", nestedObjects(limit), true},
      {"objects one deeper", nestedObjects(limit + 1), false},
      {"brackets inside strings", R"({"extra":")" + std::string(100000, '[') + R"("})", true},
      {"an escaped quote keeps the string open", R"({"extra":"\")" + std::string(100000, '{') + R"("})", true},
      {"unclosed", std::string(100000, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const SimState state = SimState::fromJson(c.scene, "scene file s");
      // Reached when loading didn't throw, so it fails for a case that should have been refused.
      EXPECT_TRUE(c.loads);
      const std::string written = state.toJson().dump();
      EXPECT_LE(written.size(), c.scene.size() + 16);
    } catch (const SceneError& e) {
      EXPECT_FALSE(c.loads) << e.what();
      if (c.scene.size() > limit) {
        // The unclosed case is also malformed JSON, yet it must report its depth, so the nesting
        // check has to come before a syntax error is raised.
        EXPECT_EQ(std::string(e.what()), "scene file s: nested deeper than " + std::to_string(limit) + " levels");
      }
    }
  }
}

// 1e400 is beyond the largest double, about 1.8e308. The JSON library reports that with a
// different exception type than a syntax error, and both must surface as SceneError.
TEST(SceneText, ANumberOutOfRangeIsASceneError) {
  try {
    SimState::fromJson(R"({"extra":1e400})", "scene file s");
    ADD_FAILURE() << "loaded";
  } catch (const SceneError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("scene file s: not valid JSON (", 0), 0u) << e.what();
  }
}

TEST_F(SceneFolder, AVeryDeepSceneIsACleanErrorAndIsLeftAlone) {
  const std::string scene = at("scene.json");
  const std::string text = R"({"trusted":true,"extra":)" + nested(100000) + "}";
  writeFile(scene, text);
  const ProcessResult r = runAt(scene, {"permission-status"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  const json response = parseLine(r.out);
  EXPECT_EQ(response.value("message", ""), "scene file " + scene + ": nested deeper than 512 levels");
  // The exact comparison shows that a refused scene is not rewritten, not even reformatted.
  EXPECT_EQ(readFile(scene), text);
}

// Written back compactly, a nested scene keeps its size: indented, each level
// would add its depth in spaces to every line below it.
TEST_F(SceneFolder, TheWriteBackGrowsOnlyByTheRunsLog) {
  const std::string scene = at("scene.json");
  // 400 levels stay below the limit of 512, so the scene loads. Indented by even one space per
  // level, the brackets alone would add about 160,000 spaces, far above the 200 bytes allowed
  // below.
  const std::string text = R"({"trusted":true,"extra":)" + nested(400) + R"(,"more":{"a":[1,{"b":[2,3]}]}})";
  writeFile(scene, text);
  const ProcessResult r = runAt(scene, {"permission-status"});
  EXPECT_NE(r.out.find(R"("success":true)"), std::string::npos) << r.out;
  const std::string after = readFile(scene);
  EXPECT_LE(after.size(), text.size() + 200) << after.substr(0, 200);
  const json written = json::parse(after);
  EXPECT_EQ(written["extra"], json::parse(nested(400)));
  EXPECT_EQ(written["more"], json::parse(R"({"a":[1,{"b":[2,3]}]})"));
}

}  // namespace
}  // namespace caretaker::testing
