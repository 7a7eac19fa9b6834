// The preview's players: "Player" (video) and "Player1" (audio) play one file with mpv.
//
// usage: Player [options] <file>. Options of other players are accepted and ignored; the file is
// the last argument. Prints one line holding "%" once mpv plays (the program watching us takes
// that as the sign that the file plays), and a line naming the problem when mpv is missing or
// cannot play the file. Ends with mpv, and ends mpv when it is asked to end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

volatile sig_atomic_t g_child = 0;

extern "C" void ForwardSignal(int signal) {
  if (g_child > 0) kill(static_cast<pid_t>(g_child), signal);
}

// mpv tells on its standard output which audio and video outputs it opened: the file plays.
bool ShowsPlaying(const std::string& line) {
  return line.rfind("AO:", 0) == 0 || line.rfind("VO:", 0) == 0 || line.find(" AO:") != std::string::npos ||
         line.find(" VO:") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [options] <file>\n", argv[0]);
    return 64;
  }
  const std::string file = argv[argc - 1];
  std::vector<std::string> args = {"mpv", "--msg-level=all=warn,cplayer=info", "--keep-open=no"};
#ifdef VESMAR_AUDIO_PLAYER
  // Audio has no picture: a window still shows, so that the user can stop it.
  args.emplace_back("--force-window=yes");
#endif
  args.push_back("--title=" + file.substr(file.find_last_of('/') + 1));
  args.emplace_back("--");
  args.push_back(file);
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "mpv", &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    std::printf("The media player mpv could not be started (%s). Install the package mpv.\n", std::strerror(spawned));
    return 127;
  }
  g_child = child;
  struct sigaction forward {};
  forward.sa_handler = ForwardSignal;
  sigaction(SIGTERM, &forward, nullptr);
  sigaction(SIGINT, &forward, nullptr);
  sigaction(SIGHUP, &forward, nullptr);

  // Read mpv's output line by line; once it plays, say so and keep draining the rest so that mpv
  // never blocks on a full pipe.
  std::string line;
  bool playing = false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n' && buffer[i] != '\r') {
        if (line.size() < 4096) line.push_back(buffer[i]);
        continue;
      }
      if (!playing && ShowsPlaying(line)) {
        playing = true;
        std::printf("Playing %s: 0%%\n", file.c_str());
        std::fflush(stdout);
      }
      line.clear();
    }
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!playing) std::printf("mpv could not play %s.\n", file.c_str());
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
