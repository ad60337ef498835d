/*
 * Reads one line from standard input with echo switched off. ReadHiddenLine prints the prompt
 * first, then an EchoOff guard saves the console or termios mode, clears echo and puts the saved
 * mode back when it leaves scope, which is after getline returns. If the mode cannot be read, as
 * when input is not a terminal, nothing is changed and restored.
 */
#include "hidden_input.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace kelvane::access {
namespace {

// Switches the terminal's echo off for as long as it lives.
class EchoOff {
  public:
#ifdef _WIN32
    EchoOff() : input_(::GetStdHandle(STD_INPUT_HANDLE)) {
        active_ = ::GetConsoleMode(input_, &saved_) != 0;
        if (active_) {
            ::SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
        }
    }
    ~EchoOff() {
        if (active_) {
            ::SetConsoleMode(input_, saved_);
            std::cerr << '\n'; // the Enter key was not echoed either
        }
    }

  private:
    HANDLE input_;
    DWORD saved_ = 0;
#else
    EchoOff() {
        active_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
        if (active_) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // ECHONL keeps echoing the newline while ECHO is off, so Enter still ends the prompt's
            // line; the Windows branch prints that newline in its destructor instead.
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        }
    }

  private:
    termios saved_{};
#endif
    // Set only when a mode was saved, so each destructor restores only a mode it really changed.
    bool active_ = false;

  public:
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

} // namespace

bool InputIsTerminal() {
#ifdef _WIN32
    return ::_isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

bool ReadHiddenLine(const std::string& prompt, std::string& line) {
    std::cerr << prompt << std::flush;
    const EchoOff quiet;
    return static_cast<bool>(std::getline(std::cin, line));
}

} // namespace kelvane::access
