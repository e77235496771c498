// korvel-price as a process: exit statuses and standard error, a book split
// over processes by GNU parallel giving the bytes of one process, memory
// that does not grow with the book, and period counts beyond an address-space
// limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TProcess {
  int Status = -1;
  std::string Out, Err;
  long MaxResidentKiB = 0;
};

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    FDir =
        fs::temp_directory_path() / ("korvel-price-test-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::string Path(const std::string& name) const { return (FDir / name).string(); }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs argv with standard input from the file Input (or /dev/null).
  TProcess Spawn(const std::vector<std::string>& args, const std::string& input = "") const {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string in = input.empty() ? "/dev/null" : Path(input);
    const std::string out = Path("stdout"), err = Path("stderr");
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    TProcess p;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return p;
    }
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    p.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    p.MaxResidentKiB = usage.ru_maxrss;
    p.Out = Read("stdout");
    p.Err = Read("stderr");
    return p;
  }
  TProcess Price(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), KORVEL_PRICE);
    return Spawn(args, input);
  }
  TProcess Shell(const std::string& command) const { return Spawn({"/bin/sh", "-c", command}); }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Price under an address-space limit (ulimit -v, setrlimit(RLIMIT_AS)),
  // ended after a minute (status 124) should it not fail at once.
  TProcess PriceLimited(uint64_t KiB, std::vector<std::string> args,
                        const std::string& input = "") const {
    const std::string command =
        "ulimit -v " + std::to_string(KiB) + " && exec timeout 60 \"$0\" \"$@\"";
    args.insert(args.begin(), {"/bin/sh", "-c", command, KORVEL_PRICE});
    return Spawn(args, input);
  }

 private:
  fs::path FDir;
};

TEST_F(ProcessTest, ExitStatuses) {
  EXPECT_EQ(Price({}).Status, 0);
  EXPECT_EQ(Price({"--help"}).Status, 0);
  const TProcess usage = Price({"--strike", "abc"});
  EXPECT_EQ(usage.Status, 2);
  EXPECT_EQ(usage.Err.substr(0, 65),
            "korvel-price: --strike: 'abc' is not a valid floating point value");
  EXPECT_EQ(Price({"--periods", "0"}).Status, 2);
  const TProcess failed =
      Price({"--approx", "half", "--vol", "200", "--maturity", "1", "--periods", "2"});
  EXPECT_EQ(failed.Status, 1);
  EXPECT_EQ(failed.Err,
            "korvel-price: The p = 1/2 lattice needs at least 6 periods for this volatility and "
            "maturity\n");

  Write("book.csv", "strike,periods\n18,40\n19,0\n");
  const TProcess book = Price({"--batch", "-", "--quiet"}, "book.csv");
  EXPECT_EQ(book.Status, 1);
  EXPECT_EQ(book.Err,
            "korvel-price: 1 of 2 rows failed; the first, row 2: periods: '0' is out of range: it "
            "takes a count from 1 to 100000\n");
  EXPECT_EQ(std::count(book.Out.begin(), book.Out.end(), '\n'), 3);
  Write("good.csv", "strike\n18\n");
  EXPECT_EQ(Price({"--batch", Path("good.csv")}).Status, 0);
}

// The form the README gives for books too large for one machine, run here
// on this one: the same bytes as a single process.
TEST_F(ProcessTest, GnuParallelGivesTheBytesOfOneProcess) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "GNU parallel is not installed (tools/setup.sh installs it)";
  std::string book = "strike,vol,periods,approx,days,maturity\n";
  for (int i = 0; i < 400; ++i)
    book += std::to_string(12 + i % 17) + "," + std::to_string(10 + i % 60) + "," +
            (i % 50 == 3 ? "0" : std::to_string(30 + i % 40)) + "," + (i % 3 ? "ud" : "half") +
            "," + std::to_string(i % 2) + "," + std::to_string(1 + i % 90) + "\n";
  Write("book.csv", book);
  const TProcess one = Price({"--batch", Path("book.csv"), "--greeks"});
  EXPECT_EQ(one.Status, 1);  // the rows with 0 periods
  for (const char* format : {"csv", "json"}) {
    const TProcess whole =
        Price({"--batch", Path("book.csv"), "--greeks", "--format", format, "--threads", "2"});
    const std::string command = std::string("parallel --pipe --keep-order --header 1 --block 2k ") +
                                "-j 2 " + KORVEL_PRICE + " --batch - --greeks --format " + format +
                                " --threads 1 --part {#} < " + Path("book.csv") + " > " +
                                Path("split");
    const TProcess split = Shell(command);
    EXPECT_NE(split.Status, 0);  // parallel counts the parts with failed rows
    EXPECT_EQ(Read("split"), whole.Out) << format;
    if (std::string(format) == "csv") {
      EXPECT_EQ(whole.Out, one.Out);
    }
  }
  // More than one part really ran.
  const TProcess parts = Shell(std::string("parallel --pipe --header 1 --block 2k wc -l < ") +
                               Path("book.csv") + " | wc -l");
  EXPECT_GT(std::stoi(parts.Out), 2);
}

// Rows stream through: a hundred times the rows, about the same memory.
TEST_F(ProcessTest, MemoryDoesNotGrowWithTheBook) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's quarantine holds on to freed memory";
#endif
  const auto book = [&](const std::string& name, int rows) {
    std::ofstream out(Path(name));
    out << "strike,vol\n";
    for (int i = 0; i < rows; ++i) out << 15 + i % 10 << ',' << 20 + i % 30 << '\n';
  };
  book("small.csv", 2000);
  book("large.csv", 200000);
  const std::vector<std::string> args = {"--batch", "-", "--periods", "4", "--threads", "2"};
  const TProcess small = Price(args, "small.csv");
  const TProcess large = Price(args, "large.csv");
  EXPECT_EQ(small.Status, 0);
  EXPECT_EQ(large.Status, 0);
  EXPECT_EQ(std::count(large.Out.begin(), large.Out.end(), '\n'), 200001);
  EXPECT_LT(large.MaxResidentKiB, small.MaxResidentKiB + 4096)
      << small.MaxResidentKiB << " KiB for 2000 rows";
}

// A count whose American lattice (about 1.4 n sqrt(n) doubles, 1.8 GB) the
// limit of 1 GiB refuses, though the machine could hold it: "Out of memory"
// at once, before European valuations that would take hours; in a book, that
// row's error, and the rows after it priced as without the limit.
TEST_F(ProcessTest, CountsBeyondTheAddressSpaceFailWithOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit";
#endif
  constexpr uint64_t kLimitKiB = uint64_t{1} << 20;
  const auto start = std::chrono::steady_clock::now();
  const TProcess one = PriceLimited(kLimitKiB, {"--periods", "300000", "--max-periods", "300000"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(one.Status, 1);
  // What the lattice needs; what fits depends on the machine.
  const std::string needs = "Out of memory: the lattice of 300000 periods needs about 1.7 GiB";
  EXPECT_TRUE(one.Err.starts_with("korvel-price: " + needs)) << one.Err;
  EXPECT_EQ(one.Out, "");

  Write("book.csv", "periods,strike\n32,18\n300000,19\n16,20\n");
  Write("others.csv", "periods,strike\n32,18\n16,20\n");
  const TProcess others = Price({"--batch", "-", "--quiet"}, "others.csv");
  for (const char* threads : {"1", "2"}) {
    const TProcess book = PriceLimited(
        kLimitKiB, {"--batch", "-", "--quiet", "--threads", threads, "--max-periods", "300000"},
        "book.csv");
    EXPECT_EQ(book.Status, 1) << threads;
    EXPECT_TRUE(
        book.Err.starts_with("korvel-price: 1 of 3 rows failed; the first, row 2: " + needs))
        << book.Err;
    const std::vector<std::string> got = Lines(book.Out), want = Lines(others.Out);
    ASSERT_EQ(got.size(), 4u) << book.Out;
    ASSERT_EQ(want.size(), 3u) << others.Out;
    EXPECT_EQ(got[0], want[0]);  // the header
    EXPECT_EQ(got[1], want[1]);
    EXPECT_NE(got[2].find(",300000,"), std::string::npos) << got[2];
    EXPECT_NE(got[2].find("," + needs), std::string::npos) << got[2];
    EXPECT_EQ(got[3], want[2]);
  }
}

// Output that cannot be written: the reason, status 1, and no more pricing.
TEST_F(ProcessTest, OutputThatCannotBeWrittenFails) {
  Write("book.csv", "strike\n18\n19\n");
  const std::string price = std::string(KORVEL_PRICE);
  const std::string full = "korvel-price: cannot write the output: No space left on device\n";
  struct TCase {
    std::string command, err;
  } cases[] = {
      {price + " > /dev/full", full},
      {price + " --help > /dev/full", full},
      {price + " --batch " + Path("book.csv") + " --quiet > /dev/full", full},
      {price + " --format json >&-",
       "korvel-price: cannot write the output: Bad file descriptor\n"},
  };
  for (const TCase& c : cases) {
    const TProcess run = Shell(c.command);
    EXPECT_EQ(run.Status, 1) << c.command;
    EXPECT_EQ(run.Err, c.err) << c.command;
  }
  // A reader that goes away, SIGPIPE ignored: an endless book stops at the
  // first write after it has gone.
  const TProcess gone = Shell(
      "trap '' PIPE; (echo strike; while echo 20; do sleep 0.01; done) | "
      "(timeout 60 " +
      price + " --batch - --quiet 2>" + Path("err") + "; echo $? >" + Path("status") +
      ") | head -n 2 >/dev/null");
  EXPECT_EQ(Read("status"), "1\n");
  EXPECT_EQ(Read("err"), "korvel-price: cannot write the output: Broken pipe\n");
}

// A book that cannot be read: before anything is priced a usage error, later
// the rows before it and the reason, never an abort.
TEST_F(ProcessTest, BooksThatCannotBeRead) {
  const std::string price = std::string(KORVEL_PRICE);
  struct TCase {
    std::string command;
    int status;
    std::string err;
  } cases[] = {
      {price + " --batch - <&-", 2,
       "korvel-price: cannot read standard input: Bad file descriptor\n"},
      {price + " --batch - < /", 2,
       "korvel-price: cannot read standard input: it is a directory\n"},
      {price + " --batch /proc/self/mem", 1,
       "korvel-price: cannot read the batch file '/proc/self/mem': Input/output error\n"},
  };
  for (const TCase& c : cases) {
    const TProcess run = Shell(c.command);
    EXPECT_EQ(run.Status, c.status) << c.command;
    EXPECT_EQ(run.Err, c.err) << c.command;
    EXPECT_EQ(run.Out, "") << c.command;
  }
}

// SIGINT or SIGTERM in the middle of a book that keeps coming: the output
// ends on a whole row, standard error counts the rows, the status names the
// signal. A second signal ends the program at once.
TEST_F(ProcessTest, SignalsEndTheBookOnAWholeRow) {
  struct TCase {
    int signal, status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const TCase& c : cases) {
    int in[2], out[2];
    // A socket, written without SIGPIPE, feeds the book.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, in), 0);
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], 0);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    const std::string err = Path("err");
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (const int fd : {in[0], in[1], out[0], out[1]})
      posix_spawn_file_actions_addclose(&files, fd);
    const char* argv[] = {KORVEL_PRICE, "--batch", "-",       "--threads", "2",
                          "--periods",  "300",     "--quiet", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, KORVEL_PRICE, &files, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&files);
    close(in[0]);
    close(out[1]);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
      std::string rows = "strike\n";
      for (int i = 0; i < 1000; ++i) rows += std::to_string(15 + i % 10) + "\n";
      for (bool first = true; !done; first = false) {
        const std::string& text = first ? rows : rows.substr(7);
        if (send(in[1], text.data(), text.size(), MSG_NOSIGNAL) < 0) break;
      }
    });
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      const bool before = got.size() < 65536;
      got.append(buffer, static_cast<size_t>(n));
      if (before && got.size() >= 65536) kill(pid, c.signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    done = true;
    shutdown(in[1], SHUT_RDWR);
    feeder.join();
    close(in[1]);
    close(out[0]);
    ASSERT_TRUE(WIFEXITED(status)) << c.signal;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\n');
    const std::vector<std::string> lines = Lines(got);
    const auto commas = [](const std::string& line) {
      return std::count(line.begin(), line.end(), ',');
    };
    for (const std::string& line : lines) ASSERT_EQ(commas(line), commas(lines[0])) << line;
    EXPECT_EQ(Read("err"),
              "korvel-price: interrupted after " + std::to_string(lines.size() - 1) + " rows\n");
  }

  // A row that takes a while; the second SIGINT does not wait for it.
  Write("slow.csv", "periods\n90000\n");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string out = Path("stdout");
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string book = Path("slow.csv");
  const char* argv[] = {KORVEL_PRICE, "--batch", book.c_str(), "--max-periods", "90000", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, KORVEL_PRICE, &files, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGINT);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still running 5 s after the second SIGINT";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// A row far over the period limit fails at once; the rows behind it come
// out, and --timeout ends a row that runs too long.
TEST_F(ProcessTest, RowsOverTheLimitsFailAndTheBookGoesOn) {
  Write("book.csv", "periods,strike\n32,18\n268435454,19\n16,20\n");
  const TProcess book = Price({"--batch", Path("book.csv"), "--quiet"});
  EXPECT_EQ(book.Status, 1);
  const std::vector<std::string> lines = Lines(book.Out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[2].ends_with(
      ",periods: '268435454' is above the limit of 100000 periods; --max-periods raises it"));
  EXPECT_TRUE(lines[3].ends_with(",")) << lines[3];

  Write("slow.csv", "periods\n32\n90000\n16\n");
  const TProcess slow =
      Price({"--batch", Path("slow.csv"), "--timeout", "0.2", "--threads", "2", "--quiet"});
  EXPECT_EQ(slow.Status, 1);
  EXPECT_EQ(slow.Err,
            "korvel-price: 1 of 3 rows failed; the first, row 2: the valuation ran past the limit "
            "of 0.2 s; --timeout raises it\n");
  EXPECT_EQ(Lines(slow.Out).size(), 4u);
}

// Rows fed slowly into --batch - come out as they are priced, while the
// input is still open.
TEST_F(ProcessTest, RowsFedSlowlyComeOutAsTheyArePriced) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in[0], 0);
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  for (const int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&files, fd);
  const char* argv[] = {KORVEL_PRICE, "--batch", "-", "--quiet", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, KORVEL_PRICE, &files, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  close(in[0]);
  close(out[1]);
  // Lines that come out within Seconds.
  std::string got;
  const auto linesWithin = [&](double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      pollfd ready{out[0], POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return std::count(got.begin(), got.end(), '\n');
  };
  const auto send = [&](const std::string& text) {
    EXPECT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  send("strike\n18\n");
  EXPECT_EQ(linesWithin(1), 2);  // the header and the row
  send("19\n");
  EXPECT_EQ(linesWithin(1), 3);
  close(in[1]);
  EXPECT_EQ(linesWithin(10), 3);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
