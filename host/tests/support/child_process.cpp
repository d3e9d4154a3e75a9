/*
 * Starts a program with a changed environment and gathers its standard output and standard error
 * while the test goes on. One thread per pipe appends to a Stream under mu_ and signals changed_;
 * readLine, waitForError and errorText wait on that condition and look at the collected text. Once
 * wait has reaped the child, reaped_ and status_ hold the result.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tabrix::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& args, const EnvironmentChanges& env) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        // Splits at the first equals sign, so "A=b=c" becomes A with the value "b=c".
        vars[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : vars) envText.push_back(name + "=" + value);
    // These arrays point into args and envText, which must stay unchanged until exec. They are
    // built before the fork because the child of a process with threads should not allocate
    // memory.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // A test binary that crashes must not leave its hosts running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect; no death signal would come then, so
        // the child leaves by itself.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    out_.fd = outPipe[0];
    err_.fd = errPipe[0];
    out_.reader = std::thread([this] { readInto(out_); });
    err_.reader = std::thread([this] { readInto(err_); });
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(10));
    }
    // A reader returns once its pipe reports the end. The descriptors are closed after the joins,
    // so no thread reads from a closed one.
    out_.reader.join();
    err_.reader.join();
    ::close(out_.fd);
    ::close(err_.fd);
}

void ChildProcess::readInto(Stream& s) {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(s.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        std::lock_guard lock(mu_);
        if (n <= 0) {
            s.ended = true;
            changed_.notify_all();
            return;
        }
        s.text.append(buffer, std::size_t(n));
        changed_.notify_all();
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    std::size_t end = std::string::npos;
    changed_.wait_for(lock, timeout, [&] {
        end = out_.text.find('\n', outTaken_);
        return end != std::string::npos || out_.ended;
    });
    if (end == std::string::npos) return std::nullopt;
    std::string line = out_.text.substr(outTaken_, end - outTaken_);
    // With the text "a\nbc" the first call returns "a" and moves outTaken_ to 2; "bc" stays until
    // its line feed arrives.
    outTaken_ = end + 1;
    return line;
}

bool ChildProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    // The end of the stream also wakes this wait, so a child that dies early does not use up the
    // time-out; the text is therefore searched again.
    return changed_.wait_for(lock, timeout, [&] {
        return err_.text.find(text) != std::string::npos || err_.ended;
    }) && err_.text.find(text) != std::string::npos;
}

void ChildProcess::signal(int number) {
    // After reaping, the system may give this number to another process.
    if (!reaped_) ::kill(pid_, number);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            // Moved on so that the kill is not repeated every 5 ms while the loop waits to reap
            // the child.
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

std::string ChildProcess::errorText() {
    std::unique_lock lock(mu_);
    // A child not yet reaped yields what has arrived so far; after reaping, this gives the reader
    // up to 5 seconds to reach the end.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return err_.ended || !reaped_; });
    return err_.text;
}

ProcessResult runProgram(const std::vector<std::string>& args, const EnvironmentChanges& env,
                         std::chrono::milliseconds timeout) {
    ChildProcess child(args, env);
    // Waiting before reading cannot block the child on a full pipe, since the reader threads keep
    // emptying both.
    int status = child.wait(timeout);
    std::string out;
    while (auto line = child.readLine(std::chrono::seconds(5))) out += *line + "\n";
    return {status, out, child.errorText()};
}

}  // namespace tabrix::testing
