#include "cli/unit_session.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kelvane::cli {
namespace {

using link::TransactionId;

constexpr std::uint8_t kReadAll = 14;
constexpr std::uint8_t kFirmwareVersion = 15;
constexpr std::uint8_t kDeviceAddress = 12;
constexpr std::size_t kReadAllDataBytes = 110;
constexpr std::size_t kFirmwareDataBytes = 18;
constexpr std::uint8_t kPollSteps = 7;

TransactionId IdOfKind(std::uint8_t kind) {
    if (kind == kReadAll) {
        return TransactionId::ReadAll;
    }
    if (kind == kFirmwareVersion) {
        return TransactionId::FirmwareVersion;
    }
    if (kind == 16) {
        return TransactionId::WriteKind16;
    }
    return static_cast<TransactionId>(static_cast<std::uint8_t>(TransactionId::WriteKind0) + kind);
}

std::uint16_t WordAt(std::span<const std::uint8_t> rx, std::size_t index) {
    const std::size_t at = 3 + 2 * index;
    return static_cast<std::uint16_t>((rx[at] << 8) | rx[at + 1]);
}

} // namespace

UnitSession::UnitSession(link::Port& port, std::uint8_t address, diagnostics::LineTap* tap) : engine_(*this) {
    engine_.setPort(&port);
    link::TransactionOwner* owner = this;
    if (tap != nullptr) {
        owner = &observed_.emplace(*owner, *tap);
    }
    engine_.setOwners({owner, nullptr, owner, nullptr});
    engine_.state.SlaveAddress = address;
    engine_.state.WriteKind = link::kNoWriteKind;
}

UnitSession::Result UnitSession::run(link::View view, std::uint8_t kind) {
    view_ = view;
    // Coming to another view the engine first drops what was queued for the one before.
    while (engine_.state.ServedView != static_cast<std::uint8_t>(view)) {
        engine_.Timer2Timer();
    }
    done_ = false;
    result_ = Result::NoAnswer;
    if (view == link::View::Configuration) {
        engine_.queueWrite(kind);
    } else {
        engine_.state.ControlCommand = 0;
        engine_.state.PollStep = 0;
        engine_.state.RequestDue = 1;
        pollAllAnswered_ = true;
    }
    intervalMs_ = link::kWaitIntervalMs;
    while (!done_) {
        engine_.Timer2Timer();
        if (view == link::View::RealTime && engine_.state.PollStep >= kPollSteps) {
            finish(pollAllAnswered_ ? Result::Good : Result::NoAnswer);
            break;
        }
        if (view == link::View::Configuration && engine_.state.WritePending == 0 && !done_) {
            finish(Result::NoAnswer); // ended without an outcome reaching us
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs_));
    }
    return result_;
}

void UnitSession::finish(Result result) {
    result_ = result;
    done_ = true;
}

UnitSession::Result UnitSession::readAll(std::array<std::uint16_t, device::kRegisterCount>& words) {
    words_ = &words;
    return run(link::View::Configuration, kReadAll);
}

UnitSession::Result UnitSession::readFirmware(std::string& text) {
    firmware_ = &text;
    return run(link::View::Configuration, kFirmwareVersion);
}

UnitSession::Result UnitSession::write(const device::ParameterGroup& group,
                                       const device::ParameterSet& parameters) {
    parameters_ = &parameters;
    return run(link::View::Configuration, group.kind);
}

UnitSession::Result UnitSession::poll(device::LiveValues& live,
                                      std::array<std::int16_t, 2>& setTemperatures) {
    live_ = &live;
    setTemperatures_ = &setTemperatures;
    const Result r = run(link::View::RealTime, 0);
    live.TakeDisplayCopy(r == Result::Good);
    return r;
}

link::Transaction UnitSession::transaction() {
    link::Transaction t;
    TransactionId id;
    if (view_ == link::View::RealTime) {
        id = static_cast<TransactionId>(static_cast<std::uint8_t>(TransactionId::PollStep0) +
                                        engine_.state.PollStep);
        t.request = link::BuildRead(engine_.state.SlaveAddress, id);
        t.sendIntervalMs = 50;
    } else {
        const std::uint8_t kind = engine_.state.WriteKind;
        id = IdOfKind(kind);
        const link::TransactionInfo& info = link::Info(id);
        if (kind == kReadAll || kind == kFirmwareVersion) {
            t.request = link::BuildRead(engine_.state.SlaveAddress, id);
        } else {
            device::ParameterSet p = *parameters_;
            std::vector<std::uint16_t> words;
            for (std::uint16_t reg = info.start; reg < info.start + info.quantity; ++reg) {
                words.push_back(device::RegisterAt(reg).access(p).word());
            }
            t.request = link::BuildWriteMultiple(engine_.state.SlaveAddress, info.start, words);
        }
        t.sendIntervalMs = kind == kReadAll ? 100 : 200;
    }
    const link::TransactionInfo& info = link::Info(id);
    t.function = static_cast<std::uint8_t>(info.function);
    t.expectedLength = info.expectedLength;
    t.rule = info.rule;
    return t;
}

void UnitSession::onGood() {
    const auto rx = engine_.received();
    if (view_ == link::View::RealTime) {
        const auto id = static_cast<TransactionId>(static_cast<std::uint8_t>(TransactionId::PollStep0) +
                                                   engine_.state.PollStep);
        const link::TransactionInfo& info = link::Info(id);
        switch (info.function) {
        case link::Function::ReadCoils:
            if (info.start == 0) {
                live_->DecodeCoils(rx.subspan(3));
            }
            break;
        case link::Function::ReadDiscreteInputs:
            live_->DecodeAlarms(info.start, info.quantity, rx.subspan(3));
            break;
        case link::Function::ReadHoldingRegisters:
            (*setTemperatures_)[0] = static_cast<std::int16_t>(WordAt(rx, 0));
            (*setTemperatures_)[1] = static_cast<std::int16_t>(WordAt(rx, 1));
            break;
        default:
            live_->DecodeRegisters(info.start, info.quantity, rx.subspan(3));
            break;
        }
        engine_.port().purgeInput();
        ++engine_.state.PollStep;
        engine_.state.RequestDue = 1;
        return;
    }
    const std::uint8_t kind = engine_.state.WriteKind;
    engine_.state.WriteKind = link::kNoWriteKind;
    engine_.state.WritePending = 0;
    engine_.port().purgeInput();
    if (kind == kReadAll) {
        if (rx[2] < kReadAllDataBytes) {
            finish(Result::Foreign);
            return;
        }
        for (std::size_t i = 0; i < words_->size(); ++i) {
            (*words_)[i] = WordAt(rx, i);
        }
    } else if (kind == kFirmwareVersion) {
        if (rx[2] < kFirmwareDataBytes) {
            finish(Result::Foreign);
            return;
        }
        firmware_->clear();
        for (std::size_t i = 3; i < 3 + kFirmwareDataBytes && rx[i] != 0; ++i) {
            firmware_->push_back(static_cast<char>(rx[i]));
        }
    } else if (kind == kDeviceAddress) {
        engine_.state.SlaveAddress =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(parameters_->DeviceAddress.Address) & 0xFFu);
    }
    finish(Result::Good);
}

void UnitSession::onBadHeader() {
    endUnanswered(Result::Foreign);
}

void UnitSession::onBadCrc() {} // the wait goes on until the attempt limit

void UnitSession::onTimeout() {
    endUnanswered(Result::NoAnswer);
}

// A poll step without its answer moves on to the next step; any other transaction ends with `result`.
void UnitSession::endUnanswered(Result result) {
    if (view_ == link::View::RealTime) {
        pollAllAnswered_ = false;
        ++engine_.state.PollStep;
        engine_.state.RequestDue = 1;
        return;
    }
    engine_.state.WriteKind = link::kNoWriteKind;
    engine_.state.WritePending = 0;
    finish(result);
}

} // namespace kelvane::cli
