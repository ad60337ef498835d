/*
 * Sits between the engine and an inner owner and passes every callback on unchanged, looking only
 * at good replies. Before forwarding, onGood decodes the received bytes according to the engine's
 * last write kind. The first read-all becomes the as-found settings and each later one replaces
 * the as-left settings; a firmware read stores its text and the clock's time. A change in the
 * engine's port-opening count, checked only when a reply decodes, clears everything first.
 */
#include "report/read_watch.h"

#include "device/unit_replies.h"

namespace kelvane::report {

ReadWatch::ReadWatch(link::TransactionOwner& inner, link::TransactionEngine& engine,
                     std::function<recording::Timestamp()> clock)
    : inner_(inner), engine_(engine), clock_(std::move(clock)) {}

void ReadWatch::startOver() {
    // Records the opening count that later replies are compared with.
    opening_ = engine_.portOpenings();
    asFound_.reset();
    asLeft_.reset();
    firmware_.reset();
    firmwareRead_.reset();
}

void ReadWatch::onGood() {
    // The reply is looked at before the owner ends the exchange; a short one is the owner's to refuse.
    const auto rx = engine_.received();
    const std::uint8_t kind = engine_.state.WriteKind;
    if (kind == device::kReadAllKind) {
        if (const auto words = device::DecodeReadAll(rx)) {
            // A reopening with no decodable reply since then keeps the old reads until one
            // arrives.
            if (opening_ != engine_.portOpenings()) {
                startOver();
            }
            SettingsRead read{configfiles::FromRegisters(*words), clock_()};
            // The address comes from the engine's state, not from the decoded words. The read then
            // fills as-found if that is empty, and otherwise overwrites as-left.
            read.settings.unitAddress = engine_.state.SlaveAddress;
            (asFound_ ? asLeft_ : asFound_) = std::move(read);
        }
    } else if (kind == device::kFirmwareVersionKind) {
        if (const auto firmware = device::DecodeFirmware(rx)) {
            if (opening_ != engine_.portOpenings()) {
                startOver();
            }
            firmware_ = device::Latin1ToUtf8(*firmware);
            firmwareRead_ = clock_();
        }
    }
    // Always forwarded, whether or not the reply decoded, so the inner owner ends the exchange.
    inner_.onGood();
}

} // namespace kelvane::report
