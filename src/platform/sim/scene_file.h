#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace caretaker::platform::sim {

// The largest scene or value file the simulated desktop reads.
inline constexpr std::size_t kMaxSceneFileBytes = std::size_t{256} << 20;
// How long a run waits for other runs on the same scene to finish.
inline constexpr std::chrono::seconds kSceneLockWait{30};

// Where a file named by the user really is: a symbolic link is followed to
// its target (so that writing back replaces the target and keeps the link);
// any other path is returned as it is. Raises SceneError on a link that leads
// nowhere.
std::string resolveFileLink(const std::string& path, const std::string& what);

// The folder a path's file is in ("" for the working directory).
std::string folderOf(const std::string& path);

// Opens a file the run reads: regular files only (a folder, a FIFO or a
// device is refused without blocking), at most kMaxSceneFileBytes. Returns
// the descriptor and fills `size` and `mode`. Raises SceneError.
int openRegularFile(const std::string& path, const std::string& what, std::size_t& size, mode_t& mode);

// A scene file held for a whole run: opened, locked against every other run
// on it, and read. The lock is released when this is destroyed.
//
// The write-back replaces the scene by a rename, so the lock is taken on the
// file itself and then checked to still be the file at the path; a run that
// waited on a file another run has meanwhile replaced starts again on the
// new one. Runs on one scene therefore take turns, each seeing everything
// the previous one wrote.
class LockedSceneFile {
 public:
  // Raises SceneError naming `what` and the problem; gives up waiting for the
  // lock after `wait`.
  LockedSceneFile(const std::string& path, const std::string& what, std::chrono::milliseconds wait = kSceneLockWait);
  ~LockedSceneFile();
  LockedSceneFile(const LockedSceneFile&) = delete;
  LockedSceneFile& operator=(const LockedSceneFile&) = delete;

  // The scene's bytes; taking them leaves this empty.
  std::string takeText() { return std::move(text_); }
  // The path as the user named it.
  const std::string& path() const { return path_; }
  // The file really read: the link's target when the path is a link.
  const std::string& target() const { return target_; }
  // Its permission bits.
  mode_t mode() const { return mode_; }

 private:
  std::string path_;
  std::string target_;
  std::string text_;
  mode_t mode_ = 0;
  int fd_ = -1;
};

// Receives a file's new content, a piece at a time.
using FileWriter = std::function<void(std::string_view)>;

// Replaces the file at `target` (which must not be a link: see
// resolveFileLink) with what `write` hands its writer. The content goes into
// a new temporary file created exclusively, under an unpredictable name, in
// the same folder, with `mode`; the rename puts it in place at once, so a
// reader sees either the old or the new file. Raises SceneError naming
// `what`.
void replaceFile(const std::string& target, mode_t mode, const std::string& what,
                 const std::function<void(const FileWriter&)>& write);

// The permission bits a file replacing `target` gets: those of the file there
// now, or the usual ones of a new file when there is none.
mode_t modeForReplacing(const std::string& target);

}  // namespace caretaker::platform::sim
