#pragma once
// The simulator's console: one command per line on standard input or in a --script file, one line of
// answer for each.
#include "controller.h"
#include "faults.h"

#include <string>
#include <string_view>

namespace kelvane::sim {

inline constexpr std::string_view kConsoleHelp =
    "commands: set coil|input|holding|ireg ADDR VALUE; get coil|input|holding|ireg ADDR; "
    "keep holding ADDR VALUE; release input|ireg|holding ADDR|all; alarm NAME on|off; door open|close; smoke "
    "on|off; "
    "fault KIND [COUNT] (KIND: silence badcrc address function exception noise split flood, "
    "slow MS [COUNT], none); status; help; quit";

class Console {
  public:
    Console(Controller& controller, FaultPlan& faults) : controller_(controller), faults_(faults) {}

    // Runs one command line and returns its answer ("ok ...", "error: ...", the status line, ...).
    // Blank lines and lines starting with '#' give no answer (an empty string).
    std::string execute(std::string_view line);

    bool quitRequested() const { return quit_; }

  private:
    Controller& controller_;
    FaultPlan& faults_;
    bool quit_ = false;
};

} // namespace kelvane::sim
