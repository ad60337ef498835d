#pragma once
// The two sides of a Modbus TCP gateway line: each RTU request the engine writes goes out as an MBAP
// request (transaction id, protocol 0, length, unit id = the frame's address, the PDU without CRC),
// and each MBAP reply that answers it comes back as the RTU frame the engine expects (address, PDU,
// CRC). Pure logic: the socket around it only moves bytes.
//
//   MbapTranslator t;
//   send(t.request(rtuFrame));          // to the gateway
//   t.receive(bytesFromSocket);         // any segmentation: split, coalesced
//   t.take(into);                       // the RTU reply, once complete
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvane::link {

class MbapTranslator {
  public:
    // Header: transaction id (2), protocol id (2), length (2), unit id (1). The length counts the
    // unit id and the PDU; a PDU is at most 253 bytes.
    static constexpr std::size_t kHeaderSize = 7;
    static constexpr std::size_t kMaxLength = 254;

    // The MBAP request for one RTU frame (address, PDU, two CRC bytes), with the next transaction
    // id; the reply to it is the one awaited from now on. Empty (nothing to send, nothing awaited)
    // when the frame is too short to hold an address, a function code and a CRC, or too long for
    // one MBAP request.
    std::vector<std::uint8_t> request(std::span<const std::uint8_t> rtuFrame);

    // Takes bytes as they came from the connection. Every complete reply is consumed: the awaited
    // one becomes an RTU frame to be read; one with another transaction id or unit id (a late or
    // foreign reply) is dropped. A header that cannot be true (protocol other than 0, length below
    // 2 or above 254) means the stream is out of step: what is buffered is dropped. A reply that
    // is announced longer than what has arrived waits for the rest.
    void receive(std::span<const std::uint8_t> bytes);

    // RTU bytes ready to be read.
    std::size_t available() const { return rtu_.size() - rtuRead_; }
    // Copies out up to into.size() RTU bytes; returns how many.
    std::size_t take(std::span<std::uint8_t> into);
    // Drops the RTU bytes ready to be read (a part of a reply still arriving is kept, so that its
    // rest is not taken for a header).
    void purge();
    // Forgets everything: a new connection.
    void reset();

    std::uint16_t lastTransactionId() const { return transactionId_; }

  private:
    std::uint16_t transactionId_ = 0;
    bool awaiting_ = false;
    std::uint8_t awaitedUnit_ = 0;
    std::vector<std::uint8_t> pending_; // TCP bytes not yet a whole reply
    std::vector<std::uint8_t> rtu_;
    std::size_t rtuRead_ = 0;
};

} // namespace kelvane::link
