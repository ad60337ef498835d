#pragma once
// The unit's Modbus RTU slave: libmodbus, serving the controller's image, on an internal
// pseudo-terminal. Requests from the line are handed to it whole; its replies come back as bytes, so
// that faults can be applied to them before they reach the line.
#include "controller.h"

#include <cstdint>
#include <modbus.h>
#include <span>
#include <string>
#include <vector>

namespace kelvane::sim {

// libmodbus's view of the controller's image: its four tables, served in place.
modbus_mapping_t ImageMapping(Image& image);

// Tells the controller what an acted-on write request (its PDU: function code first) changed.
void NoteWrites(Controller& controller, std::span<const std::uint8_t> pdu);

class ModbusSide {
  public:
    ModbusSide(Controller& controller, int baud);
    ~ModbusSide();
    ModbusSide(const ModbusSide&) = delete;
    ModbusSide& operator=(const ModbusSide&) = delete;

    bool open(std::string& error);

    // Passes one request frame to the stack. True when it is a valid request for this unit (right
    // address, good CRC); then exactly one of reply(), replyException() or ignore() follows.
    bool receive(std::span<const std::uint8_t> frame);
    // Acts on the request and returns the reply frame.
    std::vector<std::uint8_t> reply();
    // Returns an exception reply (illegal data address) without acting on the request.
    std::vector<std::uint8_t> replyException();

    // Follows holding register 27: the unit answers at the address it holds (1 ... 247).
    void followAddress();
    int address() const { return address_; }
    // Answers these addresses too, from the same image: a bus of identical units (load tests).
    void alsoAnswer(std::vector<int> addresses) { also_ = std::move(addresses); }

  private:
    std::vector<std::uint8_t> collect(int length);

    Controller& controller_;
    int baud_;
    int address_ = 0;
    std::vector<int> also_;
    int internal_ = -1; // our end of the internal pseudo-terminal
    modbus_t* ctx_ = nullptr;
    std::vector<std::uint8_t> request_;
    int requestLength_ = 0;
};

} // namespace kelvane::sim
