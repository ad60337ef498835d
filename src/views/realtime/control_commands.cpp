// The control commands: one write of a coil or a register, answered by its echo, with the result
// reported in a message box.
#include "views/realtime/realtime_impl.h"

#include <array>

namespace kelvane::realtime {
namespace {

using link::TransactionId;

struct Message {
    const char* text;
    const char* caption;
};

constexpr Message kForceFail{"Force Fail!", "Force Status"};
constexpr Message kForceOk{"Force Successfully!", "Force Status"};
constexpr Message kRealtimeFail{"Adopt Realtime Temperature!!", "Set Unsuccessfully"};
constexpr Message kRealtimeOk{"Adopt Realtime Temperature!!", "Set Correctly"};
constexpr Message kSimulantOk{"Adopt Simulant Temperature!!", "Set Correctly"};
constexpr Message kRecoverFail{"Recover Fail!", "Setting Recover"};
constexpr Message kRecoverOk{"Recover OK!", "Recover OK"};

struct CommandRow {
    TransactionId id;
    Message timeout;
    Message badHeader;
    Message echoed;   // good reply echoing the value sent
    Message mismatch; // good reply with another value
};

// Rows by ControlCommand - 1. The debug temperature's echoed message depends on the value sent
// (see ConfirmationOf below).
constexpr std::array<CommandRow, 4> kCommands{{
    {TransactionId::CmdDebugTemperature, kRealtimeFail, kRealtimeFail, kRealtimeOk, kSimulantOk},
    {TransactionId::CmdRunStop, kForceFail, kForceFail, kForceOk, kForceFail},
    {TransactionId::CmdReCover, kRecoverFail, kForceFail, kRecoverOk, kRecoverFail},
    {TransactionId::CmdReCheck, kForceFail, kForceFail, kForceOk, kForceFail},
}};

constexpr int kCommandSendIntervalMs = 100;
constexpr std::uint8_t kCommandGrace = 30; // LinkAliveCount while the result box is open

const CommandRow& Row(std::uint8_t command) {
    return kCommands.at(static_cast<std::size_t>(command) - 1);
}

} // namespace

link::Transaction ControlCommands::transaction() {
    auto& state = view_.engine.state;
    const CommandRow& row = Row(state.ControlCommand);
    const link::TransactionInfo& info = link::Info(row.id);

    std::uint16_t value = 0;
    switch (state.ControlCommand) {
    case CmdDebugTemperature:
        value = static_cast<std::uint16_t>(view_.self.DebugTemperature);
        break;
    case CmdRunStop:
        value = static_cast<std::uint16_t>(view_.self.CoilValue);
        break;
    default: // ReCover and ReCheck always force their coil on
        view_.self.CoilValue = link::kCoilOn;
        value = link::kCoilOn;
        break;
    }

    link::Transaction t;
    t.request = link::BuildRequest(state.SlaveAddress, info.function, info.start, value);
    t.sendIntervalMs = kCommandSendIntervalMs;
    t.function = static_cast<std::uint8_t>(info.function);
    t.expectedLength = info.expectedLength;
    t.rule = info.rule;
    return t;
}

void ControlCommands::onTimeout() {
    const std::uint8_t command = view_.engine.state.ControlCommand;
    const Message m = Row(command).timeout;
    view_.restart();
    view_.boxes.show(m.text, m.caption);
}

void ControlCommands::onBadHeader() {
    const std::uint8_t command = view_.engine.state.ControlCommand;
    const Message m = Row(command).badHeader;
    view_.engine.NoteLinkActivity();
    view_.restart();
    view_.boxes.show(m.text, m.caption, [this, command] {
        if (command == CmdDebugTemperature) {
            view_.form.edit("Edit11").setText("");
        }
    });
}

void ControlCommands::onGood() {
    auto& state = view_.engine.state;
    const std::uint8_t command = state.ControlCommand;
    const CommandRow& row = Row(command);
    const auto rx = view_.engine.received();
    const auto echo = static_cast<std::uint16_t>((rx[4] << 8) | rx[5]);

    state.ControlCommand = 0;
    state.LinkAliveCount = kCommandGrace;

    Message m = row.mismatch;
    bool echoed = false;
    if (command == CmdDebugTemperature) {
        // An echoed 1100 confirms that the unit is back on its own sensors; any other echoed value
        // is a simulated temperature the unit now works with.
        echoed = echo == static_cast<std::uint16_t>(view_.self.DebugTemperature);
        m = echoed && view_.self.DebugTemperature == kRealtimeTemperature ? row.echoed : row.mismatch;
    } else {
        echoed = echo == view_.self.CoilValue;
        if (echoed) {
            m = row.echoed;
        }
    }

    if (command == CmdRunStop && echoed) {
        view_.form.ledSwitch("iSwitchLed1").SetActive(view_.self.CoilValue == link::kCoilOn);
    }

    view_.boxes.show(m.text, m.caption, [this, command, echoed] {
        if (command == CmdDebugTemperature) {
            view_.form.edit("Edit11").setText("");
        }
        if (command == CmdReCover && echoed) {
            view_.form.ledSwitch("iSwitchLed2").SetActive(true);
        }
        view_.restart();
        view_.engine.port().purgeInput();
        view_.engine.NoteLinkActivity();
    });
}

} // namespace kelvane::realtime
