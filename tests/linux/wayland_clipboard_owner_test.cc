#include "platform/linux/wayland_clipboard_owner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/wayland_clipboard.h"

namespace caretaker::platform::linux_desktop {
namespace {

using namespace std::string_literals;

TEST(WaylandClipboardOwner, ContentsCrossThePipeWhole) {
  ClipboardContents contents;
  contents.put("public.utf8-plain-text", "a\0b \xF0\x9F\x98\x80"s);
  contents.put("org.nspasteboard.ConcealedType", "");
  contents.put("org.nspasteboard.source", "org.example.Dictation");
  const auto back = decodeClipboardContents(encodeClipboardContents(contents));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->utf8Text, contents.utf8Text);
  EXPECT_EQ(back->entries, contents.entries);

  const auto empty = decodeClipboardContents(encodeClipboardContents(ClipboardContents{}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(WaylandClipboardOwner, BrokenBytesAreNoContents) {
  ClipboardContents contents;
  contents.put("public.utf8-plain-text", "hello");
  const std::string good = encodeClipboardContents(contents);
  const std::string cases[] = {
      "",                                  // nothing came
      good.substr(0, good.size() - 1),     // no end mark
      good.substr(0, 5),                   // cut inside a length
      good + "x",                          // bytes after the end mark
      "X" + good,                          // an unknown tag
      "T\xff\xff\xff\xff\xff\xff\xff\x7fZ"s,  // a length beyond the bytes
      "E\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0Z"s,  // an entry without a type name
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(decodeClipboardContents(bytes)) << testing::PrintToString(bytes);
}

TEST(WaylandClipboardOwner, OnlyTheOwnersOwnNameAloneMakesAnOwner) {
  const char* owner[] = {"caretaker-wayland-selection-owner"};
  const char* withCommand[] = {"caretaker-wayland-selection-owner", "permission-status"};
  const char* helper[] = {"/usr/bin/caretaker"};
  EXPECT_TRUE(isWaylandSelectionOwner(1, owner));
  EXPECT_FALSE(isWaylandSelectionOwner(2, withCommand));
  EXPECT_FALSE(isWaylandSelectionOwner(1, helper));
  EXPECT_FALSE(isWaylandSelectionOwner(0, helper));
}

TEST(WaylandClipboard, TheChangeCountGrowsAcrossRunsInItsFolder) {
  char folder[] = "/tmp/caretaker-count-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  EXPECT_EQ(nextClipboardChangeCount(folder), 1);
  EXPECT_EQ(nextClipboardChangeCount(folder), 2);
  EXPECT_EQ(nextClipboardChangeCount(folder), 3);
  const std::string path = std::string(folder) + "/caretaker-clipboard-count";
  unlink(path.c_str());
  // A link planted in its place is not followed.
  const std::string elsewhere = std::string(folder) + "/elsewhere";
  ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
  EXPECT_EQ(nextClipboardChangeCount(folder), 0);
  struct stat info{};
  EXPECT_NE(lstat(elsewhere.c_str(), &info), 0);
  unlink(path.c_str());
  rmdir(folder);
  EXPECT_EQ(nextClipboardChangeCount(folder), 0);
  EXPECT_EQ(nextClipboardChangeCount(""), 0);
}

}  // namespace
}  // namespace caretaker::platform::linux_desktop
