#pragma once
// The simulator on the network, as a serial device server or a Modbus gateway would show the unit:
//   --tcp PORT         the RTU frames over a TCP connection on 127.0.0.1:PORT (one client at a
//                      time; a new client takes the line over)
//   --modbus-tcp PORT  Modbus TCP on 127.0.0.1:PORT, served by libmodbus's own TCP server
#include "controller.h"
#include "faults.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _modbus modbus_t;

namespace kelvane::sim {

// A non-blocking listening socket on 127.0.0.1:port; -1 with a reason in error.
int ListenOnLoopback(int port, std::string& error);
// The next waiting client, non-blocking; -1 when there is none.
int AcceptClient(int listenFd);

class ModbusTcpServer {
  public:
    ModbusTcpServer(Controller& controller, FaultPlan& faults, bool trace);
    ~ModbusTcpServer();
    ModbusTcpServer(const ModbusTcpServer&) = delete;
    ModbusTcpServer& operator=(const ModbusTcpServer&) = delete;

    bool open(int port, std::string& error);
    int listenFd() const { return listen_; }
    int clientFd() const;
    // A client is waiting: it takes the place of the one before.
    void accept();
    // The client has sent something: one request is answered (the unit's address is its unit id;
    // requests for other units go unanswered, as on a bus). The client is dropped when it has gone.
    void serve();

  private:
    void dropClient();

    Controller& controller_;
    FaultPlan& faults_;
    bool trace_;
    modbus_t* ctx_ = nullptr;
    int listen_ = -1;
    std::vector<std::uint8_t> query_;
};

} // namespace kelvane::sim
