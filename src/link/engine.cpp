/*
 * Runs one request and its response at a time over a Port, driven by Timer2Timer on each tick of
 * the host's engine timer. The view the host shows picks the TransactionOwner: configuration
 * writes, control commands or the poll cycle, or fan-curve writes. step either sends the owner's
 * transaction or, on later ticks, gathers the answer into state.RxBuffer and passes
 * CheckResponse's verdict back to the owner. send and wait also set the tick interval: the
 * transaction's own after a request, kWaitIntervalMs while waiting.
 */
#include "link/engine.h"

#include "link/network_line.h"

#include <algorithm>
#include <cstring>

namespace kelvane::link {

static_assert(kNetworkHeldBytes == kQueuedInputBound + 1,
              "a network line holds what a serial line lets wait");

TransactionEngine::TransactionEngine(EngineHost& host) : host_(host) {}

void TransactionEngine::setPort(Port* port) {
    // port_ is never null: without a port the engine talks to noPort_, so no call needs a check.
    // SIZE_MAX keeps atRest false until the next tick has measured the queued input.
    port_ = port ? port : &noPort_;
    lastQueued_ = SIZE_MAX;
    if (port) {
        ++portOpenings_;
    }
}

void TransactionEngine::NoteLinkActivity() {
    state.LinkAliveCount = 10;
    host_.advanceLinkBar();
}

void TransactionEngine::queueWrite(std::uint8_t kind) {
    state.WriteKind = kind;
    state.WritePending = 1;
    state.RequestDue = 1;
}

void TransactionEngine::queueCommand(std::uint8_t command) {
    state.ControlCommand = command;
    state.RequestDue = 1;
    state.PollStep = 0;
}

void TransactionEngine::Timer2Timer() {
    host_.holdWindowSize();

    // More queued input than kQueuedInputBound is purged, and the tick does nothing else.
    lastQueued_ = port_->queryInput();
    if (lastQueued_ > kQueuedInputBound) {
        port_->purgeInput();
        return;
    }

    const View view = host_.pageOnShow();
    // On a change of view the stale input is purged and the tick ends, so the new view's first
    // request goes out on the next tick.
    if (state.ServedView != static_cast<std::uint8_t>(view)) {
        switch (view) {
        case View::Configuration:
            state.WriteKind = kNoWriteKind; // a configuration transaction queued before is dropped
            state.WritePending = 0;
            break;
        case View::RealTime:
            state.PollStep = 0; // the cycle restarts; a queued command stays queued
            state.RequestDue = 1;
            break;
        case View::FanCurve:
            break;
        }
        state.ServedView = static_cast<std::uint8_t>(view);
        port_->purgeInput();
        return;
    }

    switch (view) {
    case View::Configuration:
        if (state.WriteKind == kNoWriteKind) {
            state.WritePending = 0;
        }
        if (state.WritePending != 1) {
            return;
        }
        // Write kinds above 16 are dropped without a transaction.
        if (state.WriteKind > 16) {
            state.WritePending = 0;
            return;
        }
        if (owners_.configuration) {
            step(*owners_.configuration);
        }
        return;
    case View::RealTime:
        // A queued command goes before the poll cycle, which runs while PollStep is 0 to 6.
        if (state.ControlCommand != 0) {
            if (owners_.command) {
                step(*owners_.command);
            }
        } else if (state.PollStep <= 6) {
            if (owners_.poll) {
                step(*owners_.poll);
            }
        } else {
            state.RequestDue = 1; // one idle tick between two cycles
            state.PollStep = 0;
        }
        return;
    case View::FanCurve:
        // Only write kinds 1 and 2 are served here. Any other pending write has the input purged
        // each tick and stays pending.
        if (state.WritePending == 1 && (state.WriteKind == 1 || state.WriteKind == 2)) {
            if (owners_.fanCurve) {
                step(*owners_.fanCurve);
            }
        } else if (state.WritePending == 1) {
            port_->purgeInput();
        }
        return;
    }
}

bool TransactionEngine::atRest(View view) const {
    // Busy while input was queued at the last tick or the view has not been served yet.
    if (lastQueued_ != 0 || state.ServedView != static_cast<std::uint8_t>(view)) {
        return false;
    }
    switch (view) {
    case View::Configuration:
    case View::FanCurve:
        return state.WritePending == 0;
    case View::RealTime:
        return false; // the poll cycle never ends
    }
    return false;
}

void TransactionEngine::step(TransactionOwner& owner) {
    if (state.RequestDue == 1) {
        send(owner);
    } else {
        wait(owner);
    }
}

void TransactionEngine::send(TransactionOwner& owner) {
    current_ = owner.transaction();
    sender_ = &owner;
    port_->write(current_.request.view());
    port_->purgeInput(); // whatever arrived before this request is discarded
    state.RequestDue = 0;
    state.RxCount = 0;
    // Clears only the first clearBytes, and never more than the buffer holds.
    std::fill_n(state.RxBuffer.begin(), std::min(current_.clearBytes, state.RxBuffer.size()),
                std::uint8_t{0});
    state.PollAttempt = 0;
    host_.setEngineInterval(current_.sendIntervalMs);
}

void TransactionEngine::wait(TransactionOwner& owner) {
    if (&owner != sender_) {
        // An owner that waits on another owner's request (the poll cycle going on behind a control
        // command's result box) judges the bytes by its own expected function and length.
        current_ = owner.transaction();
        sender_ = &owner;
    }
    host_.setEngineInterval(kWaitIntervalMs);
    // PollAttempt is reset only by send, so once kAttemptLimit wait ticks have passed, onTimeout
    // is called on every further wait tick.
    if (state.PollAttempt >= kAttemptLimit) {
        owner.onTimeout();
        return;
    }
    ++state.PollAttempt;

    const std::size_t queued = port_->queryInput();
    if (queued > kQueuedInputBound) {
        port_->purgeInput();
        return;
    }
    // Reads no more than staging_ holds; the rest stays queued for the next tick.
    const std::size_t got = port_->read({staging_.data(), std::min(queued, staging_.size())});
    // RxBuffer keeps its first 1000 bytes; anything beyond them is dropped unstored, and the
    // transaction ends by its check or its attempt limit.
    const std::size_t room = state.RxBuffer.size() - state.RxCount;
    const std::size_t kept = std::min(got, room);
    std::memcpy(state.RxBuffer.data() + state.RxCount, staging_.data(), kept);
    state.RxCount += static_cast<std::uint32_t>(kept);

    switch (CheckResponse(received(), state.SlaveAddress, current_.function, current_.expectedLength,
                          current_.rule)) {
    case Outcome::Incomplete:
        return;
    case Outcome::BadHeader:
        owner.onBadHeader();
        return;
    case Outcome::BadCrc:
        owner.onBadCrc();
        return;
    case Outcome::Good:
        owner.onGood();
        return;
    }
}

} // namespace kelvane::link
