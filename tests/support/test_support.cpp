/*
 * Each TempDir owns a folder created on construction and removed on destruction, and runProgram
 * uses one to hold a child program's standard input and its captured output and error streams. It
 * forks, redirects the child's descriptors to those files, waits, then reads them back.
 * testDataDir picks the fixture folder from a build-time definition when one is given.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace tavlo::test {

TempDir::TempDir() {
    // The process id separates test processes running at once; the shared counter separates
    // folders within one process even if the random part repeats.
    static std::atomic<int> counter{0};
    std::random_device rd;
    m_path = fs::temp_directory_path() /
             ("tavlo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
              std::to_string(rd() % 1000000));
    fs::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left in place.
    fs::remove_all(m_path, ec);
}

namespace {
// Reads until end of file or a read error, 64 KiB at a time.
std::string drain(int fd) {
    std::string s;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}
}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdinText) {
    // Output goes to temporary files so large outputs cannot dead-lock pipes.
    TempDir dir;
    fs::path outPath = dir / "out", errPath = dir / "err", inPath = dir / "in";
    {
        FILE* f = std::fopen(inPath.c_str(), "wb");
        std::fwrite(stdinText.data(), 1, stdinText.size(), f);
        std::fclose(f);
    }
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = ::open(inPath.c_str(), O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // execv takes the program path as given, with no PATH search; if it returns, _exit(127)
        // ends the child without running the parent's exit handlers.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    // A child killed by a signal reports 128 plus the signal number, so signal 9 gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The folder, and the files read here, are removed when dir goes out of scope at return.
    int fo = ::open(outPath.c_str(), O_RDONLY), fe = ::open(errPath.c_str(), O_RDONLY);
    r.out = drain(fo);
    r.err = drain(fe);
    ::close(fo);
    ::close(fe);
    return r;
}

fs::path testDataDir() {
#ifdef TAVLO_TEST_DATA_DIR
    return fs::path(TAVLO_TEST_DATA_DIR);
#else
    return fs::path("tests/data");
#endif
}

}  // namespace tavlo::test
