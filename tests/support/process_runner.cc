#include "support/process_runner.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace caretaker::testing {

ProcessResult runProcess(const std::vector<std::string>& arguments, const std::string& standardInput,
                         const std::vector<std::string>& environment) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (const auto& e : environment) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  ProcessResult result;
  std::size_t written = 0;
  bool inputOpen = true;
  // A run may answer before it has read all of its input (a payload over the
  // limit): the write then fails instead of ending the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  if (standardInput.empty()) {
    close(in[1]);
    inputOpen = false;
  }
  bool outOpen = true, errOpen = true;
  char buffer[65536];
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inputOpen) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in[1]) {
        const ssize_t w = write(in[1], standardInput.data() + written, standardInput.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == standardInput.size()) {
          close(in[1]);
          inputOpen = false;
        }
        continue;
      }
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r <= 0) {
        close(fds[i].fd);
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      } else {
        (fds[i].fd == out[0] ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
      }
    }
  }
  if (inputOpen) close(in[1]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProcessResult runSim(const std::string& sceneJson, const std::vector<std::string>& arguments,
                     const std::string& standardInput) {
  char path[] = "/tmp/caretaker-scene-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream f(path);
    f << sceneJson;
  }
  std::vector<std::string> argv{CARETAKER_SIM_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessResult result = runProcess(argv, standardInput, {std::string("CARETAKER_SCENE=") + path});
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  result.sceneAfter = s.str();
  std::remove(path);
  return result;
}

ProcessResult runCaretaker(const std::vector<std::string>& arguments, const std::string& standardInput) {
  std::vector<std::string> argv{CARETAKER_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Whatever desktop the tests run under, these runs see none.
  return runProcess(argv, standardInput, {"DISPLAY=", "AT_SPI_BUS_ADDRESS=", "DBUS_SESSION_BUS_ADDRESS="});
}

}  // namespace caretaker::testing
