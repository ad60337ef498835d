#pragma once
// A serial line for tests: a pseudo-terminal whose far end the test plays, and a private alias
// folder (XDG_CONFIG_HOME pointed at a temporary directory) that gives it a COM name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kelvane::test {

class PtyLine {
  public:
    PtyLine() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        slavePath_ = name;
    }
    ~PtyLine() {
        if (master_ >= 0) {
            ::close(master_);
        }
        if (slave_ >= 0) {
            ::close(slave_);
        }
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& devicePath() const { return slavePath_; }

    // The far end goes away (a simulator that stops): the device is hung up for whoever holds it.
    void hangUp() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

    // The far end sends bytes to the program.
    void send(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the program wrote, up to `count` bytes or until nothing more comes within `wait`.
    std::vector<std::uint8_t> receive(std::size_t count,
                                      std::chrono::milliseconds wait = std::chrono::milliseconds(500)) {
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) {
                break;
            }
            std::uint8_t buf[256];
            const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // Bytes waiting in the device's receive queue, counted on our own handle of the device without
    // taking them.
    std::size_t queuedAtDevice() const {
        int n = 0;
        return ::ioctl(slave_, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // Whether the driver holds the device in exclusive use (refusing opens but privileged ones).
    bool exclusive() const {
        int on = 0;
        EXPECT_EQ(::ioctl(slave_, TIOCGEXCL, &on), 0);
        return on != 0;
    }

    // The line settings as the device has them (asked through the far end, which the driver answers
    // with the device's settings, so the program's exclusive use does not stand in the way).
    termios settings() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(master_, &t), 0);
        return t;
    }
    void setSettings(const termios& t) { EXPECT_EQ(::tcsetattr(master_, TCSANOW, &t), 0); }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// Points XDG_CONFIG_HOME at a fresh temporary directory for the lifetime of the object.
class AliasFolder {
  public:
    AliasFolder() {
        char tmpl[] = "/tmp/kelvane-test-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        root_ = made ? made : "/tmp";
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            saved_ = old;
        }
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        std::filesystem::create_directories(folder());
    }
    ~AliasFolder() {
        if (saved_) {
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    AliasFolder(const AliasFolder&) = delete;
    AliasFolder& operator=(const AliasFolder&) = delete;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path folder() const { return root_ / "kelvane" / "ports"; }
    void link(const std::string& comName, const std::filesystem::path& target) {
        std::filesystem::create_symlink(target, folder() / comName);
    }

  private:
    std::filesystem::path root_;
    std::optional<std::string> saved_;
};

// Polls `condition` for up to twenty seconds (a loaded machine may be slow): the pseudo-terminal hands
// bytes over asynchronously.
template <class F> bool Eventually(F condition) {
    for (int i = 0; i < 4000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

} // namespace kelvane::test
