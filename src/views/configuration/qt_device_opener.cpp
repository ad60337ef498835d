#include "views/configuration/qt_device_opener.h"

namespace kelvane::configuration {

std::unique_ptr<OpenedDevice> QtDeviceOpener::open(const std::string&) { return nullptr; }

} // namespace kelvane::configuration
