// Many nodes on one game directory at once: N copies of the built sleuther,
// each with its own drop file and its caller on a pseudo-terminal, driven by
// scripted callers who walk, take and drop weapons, edit the notebook, leave
// and read notes, found, join and leave teams, merge a teammate's notebook,
// and quit, hang up or accuse falsely, pressing C whenever a busy file makes
// the game retry. Some sit a while at a team number, a password, the merge
// question or a note: no other caller may be kept waiting by that, and the
// run reports the longest any caller stood at Error 70. Afterwards the data
// files must be whole and hold exactly what the callers did.
//
// Half way through the visits the sysop starts a new mystery by hand
// (restart) while the nodes play on: every visit of the old mystery must
// be told once, drop its weapon and save nothing of the old mystery; the
// files must then hold one mystery, the eleven weapons and the saves as the
// callers made them.
//
// With --dirs the game directory is one directory seen through two mounts
// (two machines' clients of one network file system): the odd nodes play
// on the first, the even ones on the second, the restart runs on the first
// and, with --nightly, the nightly run on the second before it. --kills N
// kills N visits on the first machine (SIGKILL) at the menu while they carry
// a weapon; a check on the second machine must then put the weapon back.
//
//   sleuther_stress [--nodes N] [--visits V] [--seed S] [--build DIR] [--keep]
//                   [--dirs FIRST,SECOND] [--kills N] [--nightly]
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/stress/caller_line.h"
#include "tests/stress/game_checks.h"
#include "tests/stress/screen_text.h"
#include "tests/stress/scripted_caller.h"
#include "tests/stress/world.h"

namespace stress {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int nodes = 16;
  int visits = 3;  // per node
  std::uint64_t seed = 0;
  bool seedGiven = false;
  std::string build = SLEUTHER_BUILD_DIR;
  bool keep = false;
  std::vector<std::string> dirs;  // one game directory through two mounts
  int kills = 0;
  bool nightly = false;
};

// Real-time bounds, far above what a visit needs even on a loaded machine:
// a visit that shows nothing new for this long is hung; a hung-up visit
// must have ended within the second bound, and one still running at the
// third is killed.
constexpr auto kStallLimit = std::chrono::seconds(30);
constexpr auto kHangUpLimit = std::chrono::seconds(10);
constexpr auto kHangUpKill = std::chrono::seconds(30);
constexpr auto kVisitLimit = std::chrono::seconds(240);

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int RunIn(const std::string& dir, const std::string& program) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One visit in progress on one node.
struct Visit {
  std::unique_ptr<ScriptedCaller> caller;
  CallerLine line;
  std::string raw;
  std::size_t mark = 0;  // where the output since the last key starts
  Clock::time_point started, lastOutput, sendAt, hungUpAt;
  std::string pending;
  std::string lastSent;  // for the report of a hung visit
  bool sendPending = false;
  bool exited = false;
  bool killed = false;  // by the run, on purpose
  int status = 0;
};

struct Node {
  int index = 0;
  int machine = 0;  // which of the game directory's mounts it plays on
  int visitsLeft = 0;
  int callerSerial = 0;
  std::string redial;  // a caller who hung up calls again
  std::string dropDir;
  std::unique_ptr<Visit> visit;
};

class Run {
 public:
  Run(const Options& options, const std::string& root) : options_(options), root_(root) {}

  bool Prepare();
  bool Play();
  bool Check();
  const World& world() const { return world_; }

 private:
  bool StartVisit(Node& node);
  void Step(Node& node, Clock::time_point now);
  bool FinishVisit(Node& node);
  void Fail(const Node& node, const std::string& why);
  void StartRestart();
  void FinishRestart(int status);
  void StartNightly();
  void FinishNightly(int status);
  void RecoverOnOtherMachine();
  void ReadSolution();

  Options options_;
  std::string root_, gameDir_;
  std::vector<std::string> gameDirs_;  // by machine; the first is gameDir_
  int killsLeft_ = 0;
  pid_t nightlyPid_ = -1;
  bool nightlyStarted_ = false;
  std::map<std::string, std::string> untouched_;
  World world_;
  std::vector<Node> nodes_;
  std::mt19937_64 random_;
  bool failed_ = false;
  pid_t restartPid_ = -1;
  Clock::time_point restartStartedAt_;
};

// The murderer and the weapon of the mystery in the game directory.
void Run::ReadSolution() {
  std::string accuse = Slurp(gameDir_ + "/accuse.dat");
  world_.murderWeapon = accuse.substr(0, accuse.find("\r\n"));
  std::size_t second = accuse.find("\r\n") + 2;
  world_.murderer = accuse.substr(second, accuse.find("\r\n", second) - second);
}

// The sysop's restart by hand, run beside the nodes (which go on playing:
// restart waits for the files they hold).
void Run::StartRestart() {
  world_.restartStarted = true;
  restartStartedAt_ = Clock::now();
  restartPid_ = fork();
  if (restartPid_ == 0) {
    if (chdir(gameDir_.c_str()) != 0) _exit(126);
    std::string program = options_.build + "/restart";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

// The models follow the new mystery: the solution, every record of the old
// mystery reset, the teams gone; the mystery's files must stay as restart
// left them.
void Run::FinishRestart(int status) {
  restartPid_ = -1;
  world_.figures.restartSeconds = std::chrono::duration<double>(Clock::now() - restartStartedAt_).count();
  int running = 0;
  for (const Node& node : nodes_) running += node.visit != nullptr;
  world_.figures.visitsOverTheRestart = running;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failed_ = true;
    std::fprintf(stderr, "\nstress: restart by hand failed (status %d)\n", status);
    return;
  }
  ReadSolution();
  for (auto& [name, player] : world_.players) {
    if (player.ofNewMystery) continue;
    player.vertical = 10;
    player.horizontal = 5;
    player.notebook = Notebook{};
  }
  for (auto team = world_.teams.begin(); team != world_.teams.end();) {
    team = team->second.ofNewMystery ? std::next(team) : world_.teams.erase(team);
  }
  for (const char* name : {"accuse.dat", "sus.dat", "weapon.dat", "suspect.dat", "count.dat", ".sleuther.mystery",
                           "fame.dat", "lastwin.dat"}) {
    untouched_[name] = Slurp(gameDir_ + "/" + name);
  }
  world_.restartDone = true;
}

// The nightly run on the last machine, beside the nodes, while the old
// mystery is played.
void Run::StartNightly() {
  nightlyStarted_ = true;
  nightlyPid_ = fork();
  if (nightlyPid_ == 0) {
    if (chdir(gameDirs_.back().c_str()) != 0) _exit(126);
    std::FILE* out = std::freopen((root_ + "/nightly.out").c_str(), "w", stdout);
    if (!out) _exit(126);
    std::string program = options_.build + "/nightly";
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

// A day on: the notes a day older, the day in count.dat. Should the House
// Detective have guessed right, his new mystery counts as the one by hand.
void Run::FinishNightly(int status) {
  nightlyPid_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failed_ = true;
    std::fprintf(stderr, "\nstress: nightly failed (status %d):\n%s\n", status, Slurp(root_ + "/nightly.out").c_str());
    return;
  }
  ++world_.nightlies;
  untouched_["count.dat"] = Slurp(gameDir_ + "/count.dat");
  if (Slurp(root_ + "/nightly.out").find("House Detective Wins") != std::string::npos && !world_.restartStarted) {
    world_.restartStarted = true;
    restartStartedAt_ = Clock::now();
    FinishRestart(status);
  }
}

// A visit killed on the first machine left its weapon in its hand record;
// a check on the other machine must put it back (unless a visit starting
// there meanwhile did).
void Run::RecoverOnOtherMachine() {
  const std::string out = root_ + "/check.out";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(gameDirs_.back().c_str()) != 0) _exit(126);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    std::string program = options_.build + "/sleuther";
    execl(program.c_str(), program.c_str(), "--check", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::string said = Slurp(out);
  if (said.find(" of visits that are gone put back") != std::string::npos) ++world_.figures.recoveredElsewhere;
}

bool Run::Prepare() {
  gameDirs_ = options_.dirs;
  if (gameDirs_.empty()) gameDirs_.push_back(root_ + "/game");
  gameDir_ = gameDirs_.front();
  killsLeft_ = options_.kills;
  fs::create_directories(gameDir_);
  fs::path data = fs::path(SLEUTHER_SOURCE_DIR) / "data";
  for (const char* name : {"welcome.ans", "welcome.asc", "whotext.doc", "helptwo.txt"}) {
    fs::copy_file(data / name, fs::path(gameDir_) / name);
  }
  WriteFile(gameDir_ + "/sleuther.cfg", "Stress BBS\r\nSysop\r\n\r\n60\r\n");
  if (RunIn(gameDir_, options_.build + "/restart") != 0) {
    std::fprintf(stderr, "stress: restart failed in %s\n", gameDir_.c_str());
    return false;
  }
  // The old mystery's day is 7, the new one's 1: a visit's start-up shows
  // which one it read.
  WriteFile(gameDir_ + "/count.dat", " 7\r\n");
  untouched_ = Snapshot(gameDir_);
  for (const char* written : {"wea.dat", "players.dat", "teams.dat", "messages.dat", ".sleuther.lock"}) {
    if (!untouched_.erase(written)) {
      std::fprintf(stderr, "stress: restart left no %s\n", written);
      return false;
    }
  }
  ReadSolution();

  world_.today = Today();
  random_.seed(options_.seed);
  nodes_.resize(static_cast<std::size_t>(options_.nodes));
  for (int n = 0; n < options_.nodes; ++n) {
    Node& node = nodes_[static_cast<std::size_t>(n)];
    node.index = n + 1;
    node.machine = n % static_cast<int>(gameDirs_.size());
    node.visitsLeft = options_.visits;
    node.dropDir = root_ + "/node" + std::to_string(node.index);
    fs::create_directories(node.dropDir);
  }
  return true;
}

bool Run::StartVisit(Node& node) {
  std::string name = node.redial;
  node.redial.clear();
  if (name.empty()) name = "Node " + std::to_string(node.index) + " Caller " + std::to_string(++node.callerSerial);
  std::uniform_int_distribution<int> percent(1, 100);
  int roll = percent(random_);
  Ending ending = roll <= 15 ? Ending::HangUp : roll <= 30 ? Ending::Accuse : Ending::Quit;
  bool ansi = node.index % 2 == 1;

  std::size_t blank = name.find(' ');
  std::string drop = node.dropDir + "/DORINFO1.DEF";
  WriteFile(drop, "Stress BBS\r\nSysop\r\nTest\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" +
                      name.substr(0, blank) + "\r\n" + name.substr(blank + 1) + "\r\nStress Town\r\n" +
                      (ansi ? "1" : "0") + "\r\n100\r\n180\r\n-1\r\n");

  auto visit = std::make_unique<Visit>();
  visit->caller = std::make_unique<ScriptedCaller>(world_, name, random_(), ending);
  std::string error;
  if (!visit->line.Start(options_.build + "/sleuther", {drop}, gameDirs_[static_cast<std::size_t>(node.machine)],
                         node.dropDir + "/sleuther.stderr",
                         error)) {
    Fail(node, "cannot start sleuther: " + error);
    return false;
  }
  visit->started = visit->lastOutput = Clock::now();
  node.visit = std::move(visit);
  --node.visitsLeft;
  ++world_.figures.visits;
  return true;
}

void Run::Fail(const Node& node, const std::string& why) {
  failed_ = true;
  std::fprintf(stderr, "\nstress: node %d", node.index);
  if (node.visit) {
    std::fprintf(stderr, " (%s)", node.visit->caller->name().c_str());
    std::string screen = PlainText(node.visit->raw);
    if (screen.size() > 1500) screen = screen.substr(screen.size() - 1500);
    std::string sent;
    for (unsigned char c : node.visit->lastSent) {
      char code[8];
      std::snprintf(code, sizeof code, c < 32 || c > 126 ? "<%02x>" : "%c", c);
      sent += code;
    }
    std::fprintf(stderr, ": %s\n--- the caller's screen, last part ---\n%s\n--- the caller last typed: %s\n",
                 why.c_str(), screen.c_str(), sent.c_str());
  } else {
    std::fprintf(stderr, ": %s\n", why.c_str());
  }
  std::string log = Slurp(node.dropDir + "/sleuther.stderr");
  if (!log.empty()) std::fprintf(stderr, "--- its standard error ---\n%s\n---\n", log.c_str());
}

// Takes the node's new output and answers the caller's part.
void Run::Step(Node& node, Clock::time_point now) {
  Visit& v = *node.visit;
  if (v.exited) return;
  if (v.line.hungUp()) {
    if (now - v.hungUpAt > kHangUpKill) {
      Fail(node, "still running " + std::to_string(kHangUpKill.count()) + " s after the hang-up");
      v.line.Kill();
    }
    return;
  }
  std::size_t before = v.raw.size();
  v.line.Drain(v.raw);
  if (v.raw.size() != before) v.lastOutput = now;
  if (v.sendPending) {
    if (now < v.sendAt) return;
    v.sendPending = false;
    v.mark = v.raw.size();
    v.lastSent = v.pending;
    v.line.Send(v.pending);
    return;
  }
  Reply reply = v.caller->Next(PlainText(std::string_view(v.raw).substr(v.mark)), now);
  if (!v.caller->problem().empty()) {
    Fail(node, v.caller->problem());
    v.line.Kill();
    return;
  }
  switch (reply.kind) {
    case Reply::Kind::Wait:
      if (now - v.lastOutput > kStallLimit) {
        Fail(node, "no prompt the caller knows and nothing new for " +
                       std::to_string(kStallLimit.count()) + " s: hung");
        v.line.Kill();
      }
      break;
    case Reply::Kind::Send:
      // Killed at the menu with a weapon in hand: nothing half done, the
      // weapon only in its hand record.
      if (killsLeft_ > 0 && node.machine == 0 && v.caller->atMainMenu() && v.caller->carrying()) {
        --killsLeft_;
        v.killed = true;
        v.line.Kill();
        return;
      }
      v.mark = v.raw.size();
      if (reply.delayMs > 0) {
        v.pending = reply.bytes;
        v.sendPending = true;
        v.sendAt = now + std::chrono::milliseconds(reply.delayMs);
      } else {
        v.lastSent = reply.bytes;
        v.line.Send(reply.bytes);
      }
      break;
    case Reply::Kind::HangUp:
      v.mark = v.raw.size();
      v.hungUpAt = now;
      v.line.HangUp();
      break;
  }
  if (now - v.started > kVisitLimit) {
    Fail(node, "the visit has run for " + std::to_string(kVisitLimit.count()) + " s");
    v.line.Kill();
  }
}

bool Run::FinishVisit(Node& node) {
  Visit& v = *node.visit;
  v.line.Drain(v.raw);
  bool hungUp = v.line.hungUp();
  v.line.Release();
  bool clean = WIFEXITED(v.status) && WEXITSTATUS(v.status) == 0;
  ScriptedCaller& caller = *v.caller;
  caller.LastScreen(PlainText(std::string_view(v.raw).substr(v.mark)));
  bool ok = true;
  const std::size_t machine = static_cast<std::size_t>(node.machine);
  world_.figures.longestRetryWaitOnMachine[machine] =
      std::max(world_.figures.longestRetryWaitOnMachine[machine], caller.longestRetryWaitSeconds());
  if (v.killed) {
    if (!WIFSIGNALED(v.status) || WTERMSIG(v.status) != SIGKILL) {
      Fail(node, "ended before it could be killed");
      ok = false;
    }
    ++world_.figures.kills;
    if (!caller.savedDuringVisit()) node.redial = caller.name();
    caller.Ended(false, Today());
    RecoverOnOtherMachine();
    node.visit.reset();
    return ok;
  }
  if (!clean) {
    Fail(node, WIFSIGNALED(v.status) ? std::string("ended by signal ") + strsignal(WTERMSIG(v.status))
                                     : "exit status " + std::to_string(WEXITSTATUS(v.status)));
    ok = false;
  } else if (caller.ending() == Ending::HangUp) {
    if (!hungUp) {
      Fail(node, "ended before the caller hung up");
      ok = false;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - v.hungUpAt).count();
    world_.figures.slowestHangUpSeconds = std::max(world_.figures.slowestHangUpSeconds, seconds);
    if (seconds > std::chrono::duration<double>(kHangUpLimit).count()) {
      Fail(node, "ended only " + std::to_string(seconds) + " s after the hang-up");
      ok = false;
    }
    ++world_.figures.hangUps;
    // Nothing was saved: the caller may come back today (unless a look at a
    // teammate's notebook stored his record with today's date).
    if (!caller.savedDuringVisit()) node.redial = caller.name();
  } else if (!caller.saveExpected() || PlainText(v.raw).find("Saving Data") == std::string::npos) {
    Fail(node, "ended without saving");
    ok = false;
  } else {
    ++(caller.ending() == Ending::Quit ? world_.figures.quits : world_.figures.accusations);
  }
  caller.Ended(clean, Today());
  node.visit.reset();
  return ok;
}

bool Run::Play() {
  for (Node& node : nodes_) {
    if (!StartVisit(node)) return false;
  }
  for (;;) {
    std::vector<struct pollfd> fds;
    int timeout = 50;
    auto now = Clock::now();
    bool any = restartPid_ > 0 || nightlyPid_ > 0;
    for (Node& node : nodes_) {
      if (!node.visit) continue;
      any = true;
      Visit& v = *node.visit;
      if (v.sendPending) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(v.sendAt - now).count();
        timeout = std::clamp(static_cast<int>(wait), 0, timeout);
      }
      if (v.line.masterFd() >= 0) fds.push_back({v.line.masterFd(), POLLIN, 0});
    }
    if (!any) break;
    poll(fds.data(), fds.size(), timeout);
    now = Clock::now();
    for (Node& node : nodes_) {
      if (node.visit) Step(node, now);
    }
    for (;;) {
      int status = 0;
      pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid <= 0) break;
      if (pid == restartPid_) FinishRestart(status);
      if (pid == nightlyPid_) FinishNightly(status);
      for (Node& node : nodes_) {
        if (node.visit && node.visit->line.pid() == pid) {
          node.visit->exited = true;
          node.visit->status = status;
        }
      }
    }
    for (Node& node : nodes_) {
      if (!node.visit || !node.visit->exited) continue;
      FinishVisit(node);
    }
    const int planned = options_.nodes * options_.visits;
    if (options_.nightly && !nightlyStarted_ && !world_.restartStarted && world_.figures.visits * 4 >= planned) {
      StartNightly();
    }
    // Never while the nightly run goes on: its day belongs to the old mystery.
    if (!world_.restartStarted && nightlyPid_ < 0 && world_.figures.visits * 2 >= planned) StartRestart();
    for (Node& node : nodes_) {
      if (node.visit || node.visitsLeft == 0 || failed_) continue;
      if (!StartVisit(node)) return false;
    }
    if (failed_) {
      // Stop the others; what they leave is not looked at.
      for (Node& node : nodes_) {
        if (node.visit) node.visit->line.Kill();
      }
      if (restartPid_ > 0) waitpid(restartPid_, nullptr, 0);
      if (nightlyPid_ > 0) waitpid(nightlyPid_, nullptr, 0);
      for (Node& node : nodes_) {
        if (!node.visit) continue;
        waitpid(node.visit->line.pid(), nullptr, 0);
        node.visit->line.Release();
        node.visit.reset();
      }
      return false;
    }
  }
  return true;
}

bool Run::Check() {
  // A weapon whose recovery found wea.dat busy is put back now.
  if (world_.figures.kills > 0) RecoverOnOtherMachine();
  std::vector<std::string> faults = CheckGameDir(gameDir_, world_, untouched_);
  for (const std::string& fault : faults) std::fprintf(stderr, "stress: %s\n", fault.c_str());
  return faults.empty();
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--nodes") {
      options.nodes = std::atoi(value().c_str());
    } else if (arg == "--visits") {
      options.visits = std::atoi(value().c_str());
    } else if (arg == "--seed") {
      options.seed = std::strtoull(value().c_str(), nullptr, 10);
      options.seedGiven = true;
    } else if (arg == "--build") {
      options.build = value();
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--dirs") {
      std::string both = value();
      std::size_t comma = both.find(',');
      if (comma == std::string::npos) return false;
      options.dirs = {both.substr(0, comma), both.substr(comma + 1)};
    } else if (arg == "--kills") {
      options.kills = std::atoi(value().c_str());
    } else if (arg == "--nightly") {
      options.nightly = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--nodes N] [--visits V] [--seed S] [--build DIR] [--keep] [--dirs FIRST,SECOND] "
                   "[--kills N] [--nightly]\n",
                   argv[0]);
      return false;
    }
  }
  if (options.nodes < 1 || options.visits < 1 || options.kills < 0) return false;
  if (!options.seedGiven) options.seed = std::random_device{}();
  return true;
}

int Main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  signal(SIGPIPE, SIG_IGN);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sleuther-stress.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("stress: mkdtemp");
    return 1;
  }
  std::string root = pattern;
  std::printf("stress: %d nodes, %d visits each, seed %llu (rerun: --nodes %d --visits %d --seed %llu)\n",
              options.nodes, options.visits, static_cast<unsigned long long>(options.seed), options.nodes,
              options.visits, static_cast<unsigned long long>(options.seed));
  std::fflush(stdout);

  auto start = Clock::now();
  Run run(options, root);
  bool ok = run.Prepare() && run.Play();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ok = run.Check() && ok;
  const Figures& f = run.world().figures;
  std::printf("stress: %d visits (%d quits, %d false accusations, %d hang-ups), %d actions, %d prompts "
              "answered (%d after sitting at them), %d notebooks merged, %d retries after Error 70, "
              "longest wait on Error 70 %.2f s, %zu notes, %zu teams, slowest end after a hang-up "
              "%.2f s, a new mystery by hand in the middle (%.2f s, %d visits playing when it ended, "
              "%d told of it), %.1f s\n",
              f.visits, f.quits, f.accusations, f.hangUps, f.actions, f.prompts, f.sittings, f.merges,
              f.retries, f.longestRetryWaitSeconds, run.world().notes.size(), run.world().teams.size(),
              f.slowestHangUpSeconds, f.restartSeconds, f.visitsOverTheRestart, f.toldOfNewMystery,
              seconds);
  if (ok && !options.keep) {
    std::filesystem::remove_all(root);
  } else {
    std::printf("stress: the game directory is kept in %s\n", root.c_str());
  }
  if (!options.dirs.empty() || options.kills > 0 || options.nightly) {
    std::printf("stress: by machine: longest wait on Error 70 %.2f s on the first, %.2f s on the second; %d visits "
                "killed on the first with a weapon in hand, %d of their weapons put back by a check on the second; "
                "%d nightly runs on the second\n",
                f.longestRetryWaitOnMachine[0], f.longestRetryWaitOnMachine[1], f.kills, f.recoveredElsewhere,
                run.world().nightlies);
  }
  std::printf("stress: %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace stress

int main(int argc, char** argv) { return stress::Main(argc, argv); }
