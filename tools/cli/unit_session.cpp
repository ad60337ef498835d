/*
 * Runs one unit's exchanges synchronously by ticking a transaction engine from a loop instead of a
 * window timer. `run()` first ticks the engine until it serves the wanted view. It then queues a
 * configuration transaction or resets the poll cycle, and calls `Timer2Timer` repeatedly, sleeping
 * for whatever interval the engine last reported through `setEngineInterval`. The engine asks
 * `transaction()` what to send and reports each outcome through `onGood`, `onBadHeader`,
 * `onBadCrc` or `onTimeout`. Those callbacks either call `finish()` or advance `PollStep`, writing
 * decoded data through `words_`, `firmware_` and `reading_`. The public reader methods set their
 * target pointer before calling `run()`.
 */
#include "cli/unit_session.h"

#include "device/unit_replies.h"
#include "link/poll_steps.h"

#include <chrono>
#include <thread>

namespace kelvane::cli {
namespace {

using link::TransactionId;

// WriteKind whose confirmation makes `onGood` switch `SlaveAddress` to the newly written address.
constexpr std::uint8_t kDeviceAddress = 12;
// Copied into `Transaction::sendIntervalMs` for a read-all; every other configuration kind gets
// the 200 ms interval below.
constexpr int kReadAllSendIntervalMs = 100;
constexpr int kWriteSendIntervalMs = 200;

} // namespace

// The engine is built with this session as its host, so `pageOnShow` and `setEngineInterval` are
// answered here.
UnitSession::UnitSession(link::Port& port, std::uint8_t address, diagnostics::LineTap* tap) : engine_(*this) {
    engine_.setPort(&port);
    // With a tap, outcomes go to the `ObservedOwner` that wraps this session rather than to the
    // session directly.
    link::TransactionOwner* owner = this;
    if (tap != nullptr) {
        owner = &observed_.emplace(*owner, *tap);
    }
    engine_.setOwners({owner, nullptr, owner, nullptr});
    engine_.state.SlaveAddress = address;
    // No configuration transaction is queued until `run()` calls `queueWrite`.
    engine_.state.WriteKind = link::kNoWriteKind;
}

UnitSession::Result UnitSession::run(link::View view, std::uint8_t kind) {
    view_ = view;
    // Coming to another view the engine first drops what was queued for the one before.
    while (engine_.state.ServedView != static_cast<std::uint8_t>(view)) {
        engine_.Timer2Timer();
    }
    // Cleared for every run, so a session can be reused; `NoAnswer` stays the result if the loop
    // ends without `finish()` being called.
    done_ = false;
    result_ = Result::NoAnswer;
    if (view == link::View::Configuration) {
        engine_.queueWrite(kind);
    } else {
        // Restarts the cycle at step 0 with a request due; `reading_` is emptied so `poll()`
        // cannot return a reading from an earlier run.
        engine_.state.ControlCommand = 0;
        engine_.state.PollStep = 0;
        engine_.state.RequestDue = 1;
        pollAllAnswered_ = true;
        reading_.reset();
    }
    // Starting tick period until the engine sets its own through `setEngineInterval`.
    intervalMs_ = link::kWaitIntervalMs;
    while (!done_) {
        engine_.Timer2Timer();
        // Every step from 0 to `kPollLastStep` has been answered or given up on; the result is
        // Good only if `notePoll` never saw a failure.
        if (view == link::View::RealTime && engine_.state.PollStep > link::kPollLastStep) {
            finish(pollAllAnswered_ ? Result::Good : Result::NoAnswer);
            break;
        }
        if (view == link::View::Configuration && engine_.state.WritePending == 0 && !done_) {
            finish(Result::NoAnswer); // ended without an outcome reaching us
            break;
        }
        // `intervalMs_` can change during `Timer2Timer`, so each sleep uses the latest value the
        // engine asked for.
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs_));
    }
    return result_;
}

void UnitSession::finish(Result result) {
    result_ = result;
    done_ = true;
}

// `words_` is written only when the reply decodes; on `Foreign` or `NoAnswer` the array is left as
// it was.
UnitSession::Result UnitSession::readAll(std::array<std::uint16_t, device::kRegisterCount>& words) {
    words_ = &words;
    return run(link::View::Configuration, device::kReadAllKind);
}

UnitSession::Result UnitSession::readFirmware(std::string& text) {
    firmware_ = &text;
    return run(link::View::Configuration, device::kFirmwareVersionKind);
}

UnitSession::Result UnitSession::write(const device::ParameterGroup& group,
                                       const device::ParameterSet& parameters) {
    parameters_ = &parameters;
    return run(link::View::Configuration, group.kind);
}

UnitSession::Result UnitSession::poll(device::CycleReading& reading) {
    const Result r = run(link::View::RealTime, 0);
    // A fully answered cycle whose assembler never produced a reading is reported as NoAnswer, not
    // Good.
    if (r == Result::Good && reading_) {
        reading = *reading_;
        return r;
    }
    return r == Result::Good ? Result::NoAnswer : r;
}

link::Transaction UnitSession::transaction() {
    const std::uint8_t slave = engine_.state.SlaveAddress;
    if (view_ == link::View::RealTime) {
        return device::PollStepTransaction(slave, engine_.state.PollStep);
    }
    const std::uint8_t kind = engine_.state.WriteKind;
    const link::TransactionInfo& info = link::Info(device::TransactionOfKind(kind));
    link::Transaction t;
    static const device::ParameterSet kNone{};
    // Reads such as read-all and firmware run without a parameter set, so an empty default set
    // stands in for the request builder.
    t.request = device::KindRequest(slave, kind, parameters_ != nullptr ? *parameters_ : kNone);
    t.sendIntervalMs = kind == device::kReadAllKind ? kReadAllSendIntervalMs : kWriteSendIntervalMs;
    t.function = static_cast<std::uint8_t>(info.function);
    t.expectedLength = info.expectedLength;
    t.rule = info.rule;
    return t;
}

void UnitSession::onGood() {
    const auto rx = engine_.received();
    if (view_ == link::View::RealTime) {
        const std::uint8_t step = engine_.state.PollStep;
        cycle_.decode(live_, step, rx);
        // Leftover input is dropped after each decoded reply, so the next request starts on an
        // empty buffer.
        engine_.port().purgeInput();
        notePoll(step, true);
        nextPollStep();
        return;
    }
    const std::uint8_t kind = engine_.state.WriteKind;
    // Write state is cleared before `finish()`, so the engine has nothing pending when the next
    // `run()` queues a new kind.
    engine_.state.WriteKind = link::kNoWriteKind;
    engine_.state.WritePending = 0;
    engine_.port().purgeInput();
    if (kind == device::kReadAllKind) {
        const auto words = device::DecodeReadAll(rx);
        if (!words) {
            finish(Result::Foreign);
            return;
        }
        *words_ = *words;
    } else if (kind == device::kFirmwareVersionKind) {
        const auto firmware = device::DecodeFirmware(rx);
        if (!firmware) {
            finish(Result::Foreign);
            return;
        }
        *firmware_ = *firmware;
    } else if (kind == kDeviceAddress) {
        // Only the low byte of the written address is kept, e.g. an Address of 266 gives slave 10.
        engine_.state.SlaveAddress =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(parameters_->DeviceAddress.Address) & 0xFFu);
    }
    finish(Result::Good);
}

void UnitSession::notePoll(std::uint8_t step, bool good) {
    // Once any step fails, the flag stays false for the rest of the run.
    pollAllAnswered_ = pollAllAnswered_ && good;
    if (auto reading = cycle_.note(live_, step, good)) {
        reading_ = *reading;
    }
}

void UnitSession::nextPollStep() {
    ++engine_.state.PollStep;
    engine_.state.RequestDue = 1;
}

void UnitSession::onBadHeader() {
    endUnanswered(Result::Foreign);
}

void UnitSession::onBadCrc() {
    // Outside the real-time view a bad CRC ends nothing here; the engine keeps waiting.
    if (view_ != link::View::RealTime) {
        return; // the wait goes on until the attempt limit
    }
    const std::uint8_t step = engine_.state.PollStep;
    notePoll(step, false);
    const device::PollBadCrc then = device::OnPollBadCrc(step);
    if (then.purge) {
        engine_.port().purgeInput();
    }
    // When `nextStep` is false, `PollStep` is unchanged and the loop carries on with the same
    // step.
    if (then.nextStep) {
        nextPollStep();
    }
}

void UnitSession::onTimeout() {
    endUnanswered(Result::NoAnswer);
}

// A poll step without its answer moves on to the next step; any other transaction ends with `result`.
void UnitSession::endUnanswered(Result result) {
    if (view_ == link::View::RealTime) {
        notePoll(engine_.state.PollStep, false);
        nextPollStep();
        return;
    }
    // Same clean-up as `onGood`, so a failed transaction leaves no write queued.
    engine_.state.WriteKind = link::kNoWriteKind;
    engine_.state.WritePending = 0;
    finish(result);
}

} // namespace kelvane::cli
