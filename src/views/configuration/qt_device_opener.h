#pragma once
#include "views/configuration/serial_port_group.h"

namespace kelvane::configuration {

// Opens the real serial devices, COM names resolved by the port-name rules.
class QtDeviceOpener final : public DeviceOpener {
public:
    std::unique_ptr<OpenedDevice> open(const std::string& comName) override;
};

} // namespace kelvane::configuration
