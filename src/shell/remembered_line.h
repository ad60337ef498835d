#pragma once
// The line of the last successful Open in the framed window: its port, baud rate and Comm Address,
// kept in the tool's preferences ($XDG_CONFIG_HOME/kelvane/kelvane.conf, section [line]) and chosen
// again in the Serial Port and Comm Address groups at the next start.
//
//     watch.setLineUp([&](const LineWatch::Line& l) { RememberLine(l, engine.state.SlaveAddress); });
//     if (const auto choice = RememberedLine()) ChooseLine(form, engine.state, *choice);
#include "link/engine.h"
#include "shell/line_watch.h"
#include "views/common/ui.h"

#include <optional>

namespace kelvane::shell {

struct LineChoice {
    int port = 0;    // 1 for COM1 ... 9 for COM9
    int baud = 0;    // one of the BaudRate list's rates
    int address = 0; // 1 ... 255
};

void RememberLine(const LineWatch::Line& line, int address);
// What was remembered, when it still is a port, rate and address the window offers.
std::optional<LineChoice> RememberedLine();
// Selects the port and the baud rate and sets the Comm Address, in its field and on the line, as
// the Comm Address group's Set does.
void ChooseLine(ui::Form& form, link::EngineState& state, const LineChoice& choice);

} // namespace kelvane::shell
