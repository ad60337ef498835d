#pragma once
// One unit on an open line, driven through the transaction engine without a window: the engine is
// ticked at the intervals it sets itself, with its own attempt limit, so timeouts and retries are the
// window's.
//
//   auto port = link::SerialPort::Open("COM3");
//   UnitSession unit(*port, 1);
//   std::array<std::uint16_t, 55> words;
//   if (unit.readAll(words) == UnitSession::Result::Good) { ... }
#include "device/live_values.h"
#include "device/parameters.h"
#include "device/poll_cycle.h"
#include "diagnostics/line_tap.h"
#include "link/engine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane::cli {

class UnitSession final : link::EngineHost, link::TransactionOwner {
  public:
    // With a tap, the engine's judgement of every exchange is told to it too (give the session the
    // tapped port as well: diagnostics::TappedPort).
    UnitSession(link::Port& port, std::uint8_t address, diagnostics::LineTap* tap = nullptr);

    enum class Result { Good, NoAnswer, Foreign };

    // Holding registers 0 ... 54 (a read-all).
    Result readAll(std::array<std::uint16_t, device::kRegisterCount>& words);
    Result readFirmware(std::string& text);
    // Writes one group from `parameters`, as its Set's transaction does. After a confirmed Address
    // write the session talks to the new address, as the window does.
    Result write(const device::ParameterGroup& group, const device::ParameterSet& parameters);
    // One pass of the poll cycle's seven reads, decoded as the RealTimeData page and the gateway
    // decode them. Good (and `reading` filled) when every read was answered.
    Result poll(device::CycleReading& reading);

    std::uint8_t address() const { return engine_.state.SlaveAddress; }

  private:
    // The engine's host: the page on show is the view the session serves.
    link::View pageOnShow() override { return view_; }
    void setEngineInterval(int ms) override { intervalMs_ = ms; }
    void holdWindowSize() override {}
    void advanceLinkBar() override {}

    // The configuration transaction (WriteKind) or the poll step in flight.
    link::Transaction transaction() override;
    void onGood() override;
    void onBadHeader() override;
    void onBadCrc() override;
    void onTimeout() override;

    Result run(link::View view, std::uint8_t kind);
    void finish(Result result);
    void endUnanswered(Result result);
    void notePoll(std::uint8_t step, bool good);
    void nextPollStep();

    link::TransactionEngine engine_;
    std::optional<diagnostics::ObservedOwner> observed_;
    link::View view_ = link::View::Configuration;
    int intervalMs_ = 10;
    bool done_ = false;
    Result result_ = Result::NoAnswer;
    bool pollAllAnswered_ = true;
    const device::ParameterSet* parameters_ = nullptr;
    std::array<std::uint16_t, device::kRegisterCount>* words_ = nullptr;
    std::string* firmware_ = nullptr;
    device::LiveValues live_;
    device::PollAssembler cycle_;
    std::optional<device::CycleReading> reading_;
};

} // namespace kelvane::cli
