// The poll cycle of a unit's state, one read per engine transaction, as both the RealTimeData page
// and the site gateway run it: what each step reads, what a good answer fills, and what a reply with
// a wrong CRC does.
#pragma once

#include "link/frames.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvane::link {

// What a good answer of a step fills.
enum class PollDecode { Coils, Nothing, Alarms, SetTemperatures, Registers };

// What a response with a wrong CRC does: keep waiting on the same frame (the step then ends by its
// timeout), or purge the input and either go to the next step or wait on.
enum class PollOnBadCrc { WaitOn, PurgeNext, PurgeWaitOn };

struct PollStepRow {
    TransactionId id;
    PollDecode decode;
    PollOnBadCrc badCrc;
    std::size_t clearBytes; // leading RxBuffer bytes zeroed at the send
};

inline constexpr std::array<PollStepRow, 7> kPollSteps{{
    {TransactionId::PollStep0, PollDecode::Coils, PollOnBadCrc::WaitOn, 40},
    {TransactionId::PollStep1, PollDecode::Nothing, PollOnBadCrc::WaitOn, 40},
    {TransactionId::PollStep2, PollDecode::Alarms, PollOnBadCrc::PurgeNext, 40},
    {TransactionId::PollStep3, PollDecode::Alarms, PollOnBadCrc::PurgeNext, 40},
    {TransactionId::PollStep4, PollDecode::SetTemperatures, PollOnBadCrc::PurgeWaitOn, 12},
    {TransactionId::PollStep5, PollDecode::Registers, PollOnBadCrc::PurgeWaitOn, 40},
    {TransactionId::PollStep6, PollDecode::Registers, PollOnBadCrc::PurgeWaitOn, 40},
}};

// The steps whose answers fill the reading: all but step 1, which decodes nothing.
inline constexpr std::uint8_t kPollReadingSteps = 0b1111101;
inline constexpr std::uint8_t kPollLastStep = 6;
inline constexpr int kPollSendIntervalMs = 50;

} // namespace kelvane::link
