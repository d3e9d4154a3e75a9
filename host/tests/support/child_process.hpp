#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tabrix::testing {

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A program run for a test, its output collected on threads; killed and
// reaped on destruction if still running.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& args, const EnvironmentChanges& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    // The next line of standard output without its line feed; nullopt on time-out or end.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Waits until standard error contains `text`.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout);
    void signal(int number);
    // The exit status, or -1 when it was killed by a signal; kills it after the time-out.
    int wait(std::chrono::milliseconds timeout);
    std::string errorText();

private:
    struct Stream {
        int fd = -1;
        std::string text;
        bool ended = false;
        std::thread reader;
    };
    void readInto(Stream& s);

    int pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    std::mutex mu_;
    std::condition_variable changed_;
    Stream out_, err_;
    std::size_t outTaken_ = 0;
};

struct ProcessResult {
    int status;
    std::string out, err;
};
ProcessResult runProgram(const std::vector<std::string>& args, const EnvironmentChanges& env,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace tabrix::testing
