#include "views/configuration/serial_port_group.h"

namespace kelvane::configuration {

SerialPortGroup::SerialPortGroup(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine,
                                 DeviceOpener& opener)
    : form_(form), boxes_(boxes), engine_(engine), opener_(opener) {}
SerialPortGroup::~SerialPortGroup() = default;
void SerialPortGroup::Button1Click() {}
void SerialPortGroup::closeIfOpen() {}
bool SerialPortGroup::isOpen() const { return device_ != nullptr; }

} // namespace kelvane::configuration
