/*
 * Keeps the line's port number, baud rate and address under the line/ keys of the tool's
 * preferences, reads them back with checks, and sets them in the form and the engine state.
 * RememberLine writes, RememberedLine reads and checks, and ChooseLine applies a choice that
 * RememberedLine returned.
 */
#include "shell/remembered_line.h"

#include <QSettings>

#include <algorithm>

#include <string>

namespace kelvane::shell {
namespace {

// Port numbers 1 to 9, the same range as the one-digit COM names RememberLine accepts.
constexpr int kPorts = 9;
constexpr int kRates[] = {2400, 4800, 9600, 19200, 38400, 115200};

QSettings Preferences() {
    return QSettings(QStringLiteral("kelvane"), QStringLiteral("kelvane"));
}

} // namespace

void RememberLine(const LineWatch::Line& line, int address) {
    // Only the COM names of the Port Num list: "COM3" is port 3.
    const std::string& name = line.comName;
    if (name.size() != 4 || name.compare(0, 3, "COM") != 0 || name[3] < '1' || name[3] > '9') {
        return;
    }
    QSettings settings = Preferences();
    settings.setValue(QStringLiteral("line/port"), name[3] - '0');
    if (!line.network) { // a network line leaves the rate as it was; the rate of the field is the same
        settings.setValue(QStringLiteral("line/baud"), line.baud);
    }
    settings.setValue(QStringLiteral("line/address"), address);
}

std::optional<LineChoice> RememberedLine() {
    QSettings settings = Preferences();
    bool portOk = false, baudOk = false, addressOk = false;
    LineChoice c;
    c.port = settings.value(QStringLiteral("line/port")).toInt(&portOk);
    // Baud and address fall back to 9600 and 1 when nothing is stored; the port has no default, so
    // a missing port gives nullopt.
    c.baud = settings.value(QStringLiteral("line/baud"), 9600).toInt(&baudOk);
    c.address = settings.value(QStringLiteral("line/address"), 1).toInt(&addressOk);
    if (!portOk || c.port < 1 || c.port > kPorts || !addressOk || c.address < 1 || c.address > 255) {
        return std::nullopt;
    }
    // A bad rate only falls back to 9600, while a bad port or address drops the whole choice.
    if (!baudOk || std::find(std::begin(kRates), std::end(kRates), c.baud) == std::end(kRates)) {
        c.baud = 9600;
    }
    return c;
}

void ChooseLine(ui::Form& form, link::EngineState& state, const LineChoice& choice) {
    // Items start at zero, so port 3 selects index 2.
    form.combo("rdCOM").setItemIndex(choice.port - 1);
    form.combo("baudrate").setText(std::to_string(choice.baud));
    form.edit("Edit17").setText(std::to_string(choice.address));
    // The address fits a byte when it comes from RememberedLine, which keeps it within 1 to 255.
    state.SlaveAddress = static_cast<std::uint8_t>(choice.address);
}

} // namespace kelvane::shell
