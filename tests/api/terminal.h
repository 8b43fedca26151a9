#pragma once
// A child process with its own terminal: the child runs a function whose
// controlling terminal is a new pseudo-terminal, and the test plays the user
// at the other end (reads what the child shows, types answers).

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace vantor::test {

class TerminalChild {
public:
    // fn runs in the child; its return value is the child's exit code.
    explicit TerminalChild(const std::function<int()>& fn) {
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            int code = fn();
            std::fflush(nullptr);
            ::_exit(code);
        }
    }
    ~TerminalChild() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    bool Started() const { return pid_ > 0; }

    // Reads what the child shows until `text` appears after the last match;
    // false when it does not appear within the time.
    bool WaitFor(const std::string& text, int timeoutMs = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t at = screen_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[512];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            screen_.append(buf, static_cast<size_t>(n));
        }
    }

    // Types a line.
    void Type(const std::string& line) {
        std::string s = line + "\n";
        if (::write(master_, s.data(), s.size()) < 0) std::perror("write");
    }

    // Waits for the child to end (at most about 30 seconds, then it is
    // killed); its exit code, or -1.
    int Wait() {
        int status = 0;
        // Keep draining the terminal so the child never blocks on output.
        for (int i = 0;; ++i) {
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (i == 600) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            WaitFor("\x01never\x01", 50);
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Everything the child has shown so far.
    const std::string& Screen() const { return screen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
    std::string screen_;
    size_t seen_ = 0;
};

}  // namespace vantor::test
