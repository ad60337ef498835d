// kelvane-cli: a unit's configuration and live values from the command line, on the same link and
// device code as the window, with no window and no display.
//
//   kelvane-cli read COM3 [--address N] [--baud B] > unit.cfg
//   kelvane-cli write COM3 unit.cfg      checks the file, writes every group, reads back to verify
//   kelvane-cli compare COM3 unit.cfg    the fields where file and unit differ
//   kelvane-cli status COM3 [--json]     one reading of the live values
//   kelvane-cli report COM3 -o visit.pdf [--notes FILE] [--recording FILE]
//                                        the service report (.pdf, .txt or .md)
//
// Exit status: 0 done (compare: no differences), 1 the unit failed or differs (report: a read the
// unit did not answer), 2 usage or a bad file, 3 the port does not open, 4 the report's file cannot
// be written.
#include "cli/unit_session.h"
#include "configfiles/config_file.h"
#include "configfiles/wall_clock.h"
#include "device/unit_replies.h"
#include "link/network_line.h"
#include "link/serial_port.h"
#include "recording/recording_file.h"
#include "report/report_pdf.h"
#include "report/visit_names.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

namespace {

using kelvane::cli::UnitSession;
namespace configfiles = kelvane::configfiles;
namespace device = kelvane::device;

// The process exit statuses, as the help text lists them; kUnitFailed also stands for a compare
// that found differences and for a report written with some reads unanswered.
enum Exit { kDone = 0, kUnitFailed = 1, kUsage = 2, kNoPort = 3, kOutputFailed = 4 };

// An opened port and the session that asks the unit through it. Members are destroyed in reverse
// order, so unit goes before tapped, tapped before tap, and all of them before port, each wrapper
// before what it refers to. tap and tapped are only created when OpenLine is asked for a tapped
// line (the report command); otherwise both stay null.
struct Line {
    std::unique_ptr<kelvane::link::SerialPort> port;
    std::unique_ptr<kelvane::diagnostics::LineTap> tap; // the report's line statistics
    std::unique_ptr<kelvane::diagnostics::TappedPort> tapped;
    std::unique_ptr<UnitSession> unit;
    // The rate that was applied, kept for the report header's line settings text, such as "9600
    // 8N1".
    int baud = 0;
};

// What happened to the line itself while the unit was asked (a flood that closed its connection).
std::string gLineTrouble;

// The reason text for a failed result: Foreign names a reply from another unit or of another kind,
// and any other non-Good result reads "no valid answer". After a flood the listener's text is
// added, giving "no valid answer (the line <why>, connection closed)".
std::string Why(UnitSession::Result r) {
    const std::string why = r == UnitSession::Result::Foreign ? "a reply from another unit or of another kind"
                                                              : "no valid answer";
    return gLineTrouble.empty() ? why : why + " (the line " + gLineTrouble + ")";
}

// Opens the COM name, applies the rate with 8 data bits and installs the flood listener; each
// failure is printed here and gives nullopt, which main turns into kNoPort. When the port does not
// open, the device the name resolves to is shown with the failure text; an empty resolution means
// the name is not a COM name.
std::optional<Line> OpenLine(const std::string& com, int address, int baud, bool tapped = false) {
    Line line;
    std::string failure;
    line.port = kelvane::link::SerialPort::Open(com, &failure);
    if (!line.port) {
        const std::string device = kelvane::link::ResolveDeviceName(com);
        std::cerr << "kelvane-cli: " << com << " does not open"
                  << (device.empty() ? std::string(" (not a COM name)")
                                     : " (" + device + (failure.empty() ? "" : ": " + failure) + ")")
                  << "\n";
        return std::nullopt;
    }
    if (!line.port->ApplySettings(baud, 8)) {
        std::cerr << "kelvane-cli: " << com << " refuses " << baud << " baud\n";
        return std::nullopt;
    }
    // A flood closes the connection: what is asked after it goes unanswered, and the message says why.
    line.port->setLineListener([](const kelvane::link::LineEvent& e) {
        // Only flood events are kept; a later flood replaces the text of an earlier one, and
        // nothing clears it.
        if (e.flood) {
            gLineTrouble = e.why + ", connection closed";
        }
    });
    line.baud = baud;
    // The tapped line puts a TappedPort between the session and the port so that the LineTap sees
    // the traffic; the session is also given the tap itself. Report later reads the tap's counters
    // and median round trip for the line statistics.
    if (tapped) {
        line.tap = std::make_unique<kelvane::diagnostics::LineTap>();
        line.tapped = std::make_unique<kelvane::diagnostics::TappedPort>(*line.port, *line.tap);
        line.unit =
            std::make_unique<UnitSession>(*line.tapped, static_cast<std::uint8_t>(address), line.tap.get());
    } else {
        // The address is narrowed to a byte; main has already limited it to 0 ... 255.
        line.unit = std::make_unique<UnitSession>(*line.port, static_cast<std::uint8_t>(address));
    }
    return line;
}

// Reads every configuration register in one request set, converts them to Settings and adds the
// session's address and the firmware text. A failed register read prints its reason and gives
// nullopt; a failed firmware read is not an error and leaves the firmware field as FromRegisters
// set it.
std::optional<configfiles::Settings> ReadUnit(UnitSession& unit, const std::string& com) {
    std::array<std::uint16_t, device::kRegisterCount> words{};
    const auto r = unit.readAll(words);
    if (r != UnitSession::Result::Good) {
        std::cerr << "kelvane-cli: " << com << ": reading the configuration failed: " << Why(r) << "\n";
        return std::nullopt;
    }
    configfiles::Settings s = configfiles::FromRegisters(words);
    s.unitAddress = unit.address();
    std::string firmware;
    if (unit.readFirmware(firmware) == UnitSession::Result::Good) {
        // The firmware comes from the unit as Latin-1 bytes and is stored as UTF-8.
        s.firmware = device::Latin1ToUtf8(firmware);
    }
    return s;
}

// Gives the loaded file only when its settings parsed; otherwise each problem is printed as "path:
// description" and nullopt is returned. Problems of a file that did parse are not printed. For
// write and compare it runs twice: once in main before the port opens, and again inside the
// command.
std::optional<configfiles::Loaded> LoadFile(const std::string& path) {
    configfiles::Loaded loaded = configfiles::Load(path);
    if (!loaded.settings) {
        for (const configfiles::Problem& p : loaded.problems) {
            std::cerr << path << ": " << configfiles::Describe(p) << "\n";
        }
        return std::nullopt;
    }
    return loaded;
}

// Prints the unit's configuration file on standard output; a stream that failed after the write,
// such as a redirect to a full disk, counts as kUnitFailed, not kDone.
int Read(Line& line, const std::string& com) {
    const auto s = ReadUnit(*line.unit, com);
    if (!s) {
        return kUnitFailed;
    }
    std::cout << configfiles::Serialize(*s);
    return std::cout.good() ? kDone : kUnitFailed;
}

// The groups kelvane-cli writes: all but the compressor model, which needs the service code.
bool Writes(const device::ParameterGroup& group) {
    // Groups are told apart by record name; Write's verification uses the same test so that
    // registers of the skipped group are never reported as mismatches.
    return group.record != "CompressorModel";
}

// Writes the file's groups in ParameterGroups order, stopping at the first unconfirmed one and
// reporting how many went before it, which stay written on the unit. Then all registers are read
// back and compared with the file; the exit is kDone only when every group was confirmed and no
// written field differs.
int Write(Line& line, const std::string& com, const std::string& path) {
    const auto loaded = LoadFile(path);
    if (!loaded) {
        return kUsage;
    }
    int written = 0;
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        if (!Writes(group)) {
            continue;
        }
        const auto r = line.unit->write(group, loaded->parameters);
        if (r != UnitSession::Result::Good) {
            std::cerr << "kelvane-cli: " << com << ": " << group.record << " (" << group.title
                      << ") not confirmed: " << Why(r) << "; " << written << " groups written before it\n";
            return kUnitFailed;
        }
        ++written;
    }
    std::array<std::uint16_t, device::kRegisterCount> words{};
    const auto r = line.unit->readAll(words);
    if (r != UnitSession::Result::Good) {
        std::cerr << "kelvane-cli: " << com << ": " << written
                  << " groups written, reading back failed: " << Why(r) << "\n";
        return kUnitFailed;
    }
    // What the unit holds now, against the file's own values: each field's text converted as its
    // Set converts it, so that a value the write did not carry over is found, not just echoed.
    int mismatches = 0;
    // Compare converts each field of the file as its setter does, so a value the unit stored
    // differently shows up here; differences in the compressor model group are skipped because
    // that group was never written.
    for (const configfiles::Difference& d :
         configfiles::Compare(*loaded->settings, configfiles::FromRegisters(words))) {
        if (!Writes(*device::GroupOfRegister(d.reg))) {
            continue;
        }
        std::cerr << "kelvane-cli: " << com << ": " << configfiles::KeyOf(device::RegisterAt(d.reg))
                  << ": the file has " << d.fileValue << ", the unit holds " << d.unitValue << "\n";
        ++mismatches;
    }
    if (mismatches > 0) {
        return kUnitFailed;
    }
    std::cout << written << " groups written and verified (unit address " << int{line.unit->address()}
              << ")\n";
    return kDone;
}

// The file is loaded before the unit is read, so a bad file returns kUsage without a request on
// the line; the differences text is printed and the exit is kDone only when there are none.
int Compare(Line& line, const std::string& com, const std::string& path) {
    const auto loaded = LoadFile(path);
    if (!loaded) {
        return kUsage;
    }
    const auto unit = ReadUnit(*line.unit, com);
    if (!unit) {
        return kUnitFailed;
    }
    const auto differences = configfiles::Compare(*loaded->settings, *unit);
    std::cout << configfiles::DifferencesText(differences);
    return differences.empty() ? kDone : kUnitFailed;
}

// The live values one pass of the poll cycle gives, as the RealTimeData page shows them.
struct LiveRow {
    const char* key;
    const char* unit;
    double scale; // 0: an on/off flag
    // Pulls the raw number from a reading; Status multiplies it by scale, except for flags.
    double (*value)(const device::CycleReading&);
};

// A 16-bit register read as signed: 0xFF38 becomes -200, and with a scale of 0.1 the indoor
// temperature is shown as -20.
double S(std::uint32_t v) {
    return device::Signed16(v);
}

// clang-format off
const LiveRow kLive[] = {
    {"IndoorTemp",          "℃",   0.1,  [](const device::CycleReading& l) { return S(l.values.IndoorTemp); }},
    {"OutdoorTemp",         "℃",   0.1,  [](const device::CycleReading& l) { return S(l.values.OutdoorTemp); }},
    {"CondenserTemp",       "℃",   0.1,  [](const device::CycleReading& l) { return S(l.values.CondenserTemp); }},
    {"EvaporatorTemp",      "℃",   0.1,  [](const device::CycleReading& l) { return S(l.values.EvaporatorTemp); }},
    {"Humidity",            "%RH", 0.1,  [](const device::CycleReading& l) { return S(l.values.Humidity); }},
    {"DcVoltage",           "V",   0.1,  [](const device::CycleReading& l) { return S(l.values.DcVoltage); }},
    {"DcCurrent",           "A",   0.01, [](const device::CycleReading& l) { return S(l.values.DcCurrent); }},
    {"DcPower",             "W",   0.1,  [](const device::CycleReading& l) { return S(l.values.DcPower); }},
    {"AccumulatedDcPower",  "",    0.1,  [](const device::CycleReading& l) { return S(l.values.AccumulatedDcPower); }},
    {"IntFanSpeed",         "RPM", 1,    [](const device::CycleReading& l) { return double(l.values.IntFanSpeed); }},
    {"ExtFanSpeed",         "RPM", 1,    [](const device::CycleReading& l) { return double(l.values.ExtFanSpeed); }},
    {"CompressorSpeed",     "RPM", 1,    [](const device::CycleReading& l) { return double(l.values.CompressorSpeed); }},
    {"CompressorCurrent",   "A",   0.1,  [](const device::CycleReading& l) { return S(l.values.CompressorCurrent); }},
    {"HeaterCurrent",       "A",   0.01, [](const device::CycleReading& l) { return S(l.values.HeaterCurrent); }},
    {"CompressorStartTemp", "℃",   0.1,  [](const device::CycleReading& l) { return double(l.SetTemp); }},
    {"CompressorDeltTemp",  "℃",   0.1,  [](const device::CycleReading& l) { return double(l.DeltTemp); }},
    {"DeviceTotalRunTime",  "h",   1,    [](const device::CycleReading& l) { return double(l.values.DeviceTotalRunTime); }},
    {"CompressorRunTime",   "h",   1,    [](const device::CycleReading& l) { return double(l.values.CompressorRunTime); }},
    {"CompressorOpenTimes", "",    1,    [](const device::CycleReading& l) { return double(l.values.CompressorOpenTimes); }},
    {"HeaterRunTime",       "h",   1,    [](const device::CycleReading& l) { return double(l.values.HeaterRunTime); }},
    {"HeaterOpenTimes",     "",    1,    [](const device::CycleReading& l) { return double(l.values.HeaterOpenTimes); }},
    {"Running",             "",    0,    [](const device::CycleReading& l) { return double(l.poll.RunState); }},
    {"IntFanOn",            "",    0,    [](const device::CycleReading& l) { return double(l.poll.IntFanOn); }},
    {"ExtFanOn",            "",    0,    [](const device::CycleReading& l) { return double(l.poll.ExtFanOn); }},
    {"CompressorOn",        "",    0,    [](const device::CycleReading& l) { return double(l.poll.CompressorOn); }},
    {"HeaterOn",            "",    0,    [](const device::CycleReading& l) { return double(l.poll.HeaterOn); }},
    {"DoorOpen",            "",    0,    [](const device::CycleReading& l) { return double(l.poll.DoorOpen); }},
    {"SmogDetected",        "",    0,    [](const device::CycleReading& l) { return double(l.poll.SmogDetected); }},
};
// clang-format on

struct AlarmFlag {
    const char* name;
    // A pointer to one alarm byte of PollImage, read in Status as live.poll.*a.flag; the table's
    // order is the order alarms are listed in.
    std::uint8_t device::PollImage::*flag;
};
const AlarmFlag kAlarms[] = {
    {"IntFanAlarm", &device::PollImage::IntFanAlarm},
    {"ExtFanAlarm", &device::PollImage::ExtFanAlarm},
    {"CompressorAlarm", &device::PollImage::CompressorAlarm},
    {"HeaterAlarm", &device::PollImage::HeaterAlarm},
    {"IndoorSensorAlarm", &device::PollImage::IndoorSensorAlarm},
    {"CondenserSensorAlarm", &device::PollImage::CondenserSensorAlarm},
    {"HighVoltageAlarm", &device::PollImage::HighVoltageAlarm},
    {"LowVoltageAlarm", &device::PollImage::LowVoltageAlarm},
    {"IndoorHighTempAlarm", &device::PollImage::IndoorHighTempAlarm},
    {"IndoorLowTempAlarm", &device::PollImage::IndoorLowTempAlarm},
    {"HighPressureAlarm", &device::PollImage::HighPressureAlarm},
    {"HighPressureFreAlarm", &device::PollImage::HighPressureFreAlarm},
    {"OutsideSensorAlarm", &device::PollImage::OutsideSensorAlarm},
    {"OutdoorHighTempAlarm", &device::PollImage::OutdoorHighTempAlarm},
    {"OutdoorLowTempAlarm", &device::PollImage::OutdoorLowTempAlarm},
    {"HumiditySensorAlarm", &device::PollImage::HumiditySensorAlarm},
    {"LowPressureAlarm", &device::PollImage::LowPressureAlarm},
    {"LowPressureFreAlarm", &device::PollImage::LowPressureFreAlarm},
    {"EvaporatorSensorAlarm", &device::PollImage::EvaporatorSensorAlarm},
};

// Runs one poll cycle through the session and builds both a JSON object and the text lines from
// kLive and kAlarms, printing only the text form unless json is set. A failed poll prints its
// reason and returns kUnitFailed with nothing on standard output.
int Status(Line& line, const std::string& com, bool json) {
    device::CycleReading live;
    const auto r = line.unit->poll(live);
    if (r != UnitSession::Result::Good) {
        std::cerr << "kelvane-cli: " << com << ": reading the live values failed: " << Why(r) << "\n";
        return kUnitFailed;
    }
    QJsonObject object;
    QStringList alarms;
    for (const AlarmFlag& a : kAlarms) {
        if (live.poll.*a.flag) {
            alarms << a.name;
        }
    }
    for (const LiveRow& row : kLive) {
        const double raw = row.value(live);
        // A scale of 0 marks an on/off flag: any nonzero raw value is true, printed as "yes".
        if (row.scale == 0) {
            object[row.key] = raw != 0;
            if (!json) {
                std::printf("%-22s %s\n", row.key, raw != 0 ? "yes" : "no");
            }
            continue;
        }
        // Scaled and rounded to two decimals: DcCurrent raw 1234 times 0.01 is 12.34 up to binary
        // rounding error, times 100 rounds to 1234, divided by 100 gives 12.34 again, so the JSON
        // holds no trailing noise.
        const double value = std::round(raw * row.scale * 100.0) / 100.0;
        object[row.key] = value;
        if (!json) {
            // The unit text follows after one space only when it is not empty, so counts print
            // bare.
            std::printf("%-22s %s%s%s\n", row.key, QString::number(value).toStdString().c_str(),
                        *row.unit ? " " : "", row.unit);
        }
    }
    if (json) {
        // The alarm names become a JSON array; the address appears only in the JSON form.
        object["Alarms"] = QJsonValue::fromVariant(alarms);
        object["Address"] = int{line.unit->address()};
        std::cout << QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
    } else {
        // In text form the alarms are one line joined by spaces, or "none" when no flag is set.
        std::printf("%-22s %s\n", "Alarms",
                    alarms.isEmpty() ? "none" : alarms.join(" ").toStdString().c_str());
    }
    return kDone;
}

// What the report command was given besides the port.
struct ReportOptions {
    std::string output;
    std::string notes;     // the text of --notes
    std::string recording; // --recording's path
    // Left empty when the option was not given, so Report keeps the name remembered for the unit's
    // address.
    std::optional<std::string> site, unitName, technician;
    // The locale's default until --paper names a4 or letter.
    kelvane::report::Paper paper = kelvane::report::DefaultPaper();
};

// Reads the unit (settings, firmware, one pass of the poll cycle) and writes the service report.
int Report(Line& line, const std::string& com, const ReportOptions& options) {
    namespace report = kelvane::report;
    namespace recording = kelvane::recording;
    // Everything the report is built from; loaded and session must outlive it, because in.series
    // points into one of them.
    report::Inputs in;
    recording::LoadedRecording loaded;
    // A recording is loaded and checked before the unit is read, so a bad or empty one returns
    // kUsage without a request on the line.
    if (!options.recording.empty()) {
        std::string error;
        if (!recording::LoadRecording(options.recording, loaded, error)) {
            std::cerr << "kelvane-cli: " << options.recording << ": " << error << "\n";
            return kUsage;
        }
        if (const std::string none = report::NoRowsProblem(loaded.rows, loaded.skipped); !none.empty()) {
            std::cerr << "kelvane-cli: " << options.recording << ": " << none << "\n";
            return kUsage;
        }
        // Skipped lines are only a warning; the count is passed on so the report says so too.
        if (loaded.skipped > 0) {
            std::cerr << "kelvane-cli: " << options.recording << ": " << loaded.skipped
                      << (loaded.skipped == 1 ? " line" : " lines")
                      << " skipped, no whole row (cut short, or not of a recording); the report says so\n";
        }
    }
    // Set by any of the three reads that succeeds; the report is written when at least one did,
    // and with none of them answered no file is made and the exit is kUnitFailed.
    bool answered = false;
    // Each read the unit refused is one line; the report says "not read" for it and the exit status
    // is not 0.
    std::vector<std::string> refused;
    // Each refused read is kept as its description and reason; they are printed only after the
    // report has been written.
    auto refusedRead = [&](const char* what, UnitSession::Result r) {
        refused.push_back(std::string(what) + ": " + Why(r));
    };
    std::array<std::uint16_t, device::kRegisterCount> words{};
    if (const auto r = line.unit->readAll(words); r == UnitSession::Result::Good) {
        configfiles::Settings s = configfiles::FromRegisters(words);
        s.unitAddress = line.unit->address();
        in.asFound = report::SettingsRead{std::move(s), kelvane::configfiles::WallNow()};
        answered = true;
    } else {
        refusedRead("reading the settings failed", r);
    }
    std::string firmware;
    if (const auto r = line.unit->readFirmware(firmware); r == UnitSession::Result::Good) {
        in.header.firmware = device::Latin1ToUtf8(firmware);
        in.firmwareRead = kelvane::configfiles::WallNow();
        answered = true;
    } else {
        refusedRead("reading the firmware failed", r);
    }
    device::CycleReading reading;
    recording::TrendSeries session;
    recording::AlarmLog log;
    // A good poll gives the live snapshot, a one-point trend and the alarm events of that moment;
    // the trend and events are used only when no recording was given.
    if (const auto r = line.unit->poll(reading); r == UnitSession::Result::Good) {
        const recording::Timestamp t = kelvane::configfiles::WallNow();
        in.live = report::Snapshot{reading, t};
        session.append(t.utcMs, recording::TrendValues(reading));
        log.observe(t, reading.poll); // the alarms that are on and the run state
        answered = true;
    } else {
        refusedRead("reading the live values failed", r);
    }
    if (!answered) {
        std::cerr << "kelvane-cli: " << com << ": the unit did not answer; no report written\n";
        return kUnitFailed;
    }
    // A recording's series and events take the place of the single reading; the source shown is
    // its file name without the folder.
    if (!options.recording.empty()) {
        in.series = &loaded.series;
        in.seriesSource = QFileInfo(QString::fromStdString(options.recording)).fileName().toStdString();
        in.seriesSkipped = loaded.skipped;
        in.events = loaded.events;
    } else {
        in.series = &session;
        in.seriesSource = "this reading";
        in.events.assign(log.events().begin(), log.events().end());
    }

    // Names are remembered per unit address: a given option replaces its name and the others come
    // from memory. With only --site given, the site is replaced, the unit name and technician are
    // the remembered ones, and all three are stored again.
    const int address = line.unit->address();
    report::VisitNames names = report::RememberedNames(address);
    names.site = options.site.value_or(names.site);
    names.unitName = options.unitName.value_or(names.unitName);
    names.technician = options.technician.value_or(names.technician);
    if (options.site || options.unitName || options.technician) {
        report::RememberNames(address, names);
    }
    report::Header& h = in.header;
    h.site = names.site;
    h.unitName = names.unitName;
    h.technician = names.technician;
    h.made = kelvane::configfiles::WallNow();
    h.tool = "Kelvane " + configfiles::ToolVersion();
    h.comName = com;
    h.device = kelvane::link::ResolveDeviceName(com);
    // A network line has no baud rate or framing, so the header says the settings were ignored;
    // otherwise it reads, for example, "9600 8N1".
    h.lineSettings = kelvane::link::HasNetworkScheme(h.device)
                         ? std::string("line settings ignored (network line)")
                         : std::to_string(line.baud) + " 8N1";
    h.unitAddress = address;
    // The report always opens a tapped line, so tap is set here.
    in.line = report::LineStatistics{line.tap->counters(), line.tap->medianRoundTripMs()};
    in.notes = options.notes;

    std::string error;
    // A failed write returns kOutputFailed before the refused reads are printed.
    if (!report::WriteReport(report::Build(in), in, options.output, options.paper, error)) {
        std::cerr << "kelvane-cli: " << options.output << " not written: " << error << "\n";
        return kOutputFailed;
    }
    for (const std::string& r : refused) {
        std::cerr << "kelvane-cli: " << com << ": " << r << "; the report says \"" << report::kNotRead
                  << "\"\n";
    }
    std::cout << "report written to " << options.output << "\n";
    // A written report still exits with 1 when any of the three reads was refused.
    return refused.empty() ? kDone : kUnitFailed;
}

} // namespace

// Checks run in this order: options, command and argument count, address and rate, the
// configuration file, the report's options and its output, then the port; each usage problem
// returns before the port is opened, and only then is the command dispatched.
int main(int argc, char** argv) {
    // The report lays out text and draws its plot: that needs the toolkit's fonts, never a display.
    bool reporting = false;
    // Every argument is scanned, not only the command's position, so an argument "report" in any
    // place chooses the GUI application.
    for (int i = 1; i < argc; ++i) {
        reporting = reporting || std::string_view(argv[i]) == "report";
    }
    std::unique_ptr<QCoreApplication> application;
    if (reporting) {
        // The offscreen platform lets QGuiApplication start with no display; it is set before the
        // application is constructed, as Qt reads it then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName("kelvane-cli");
    QCoreApplication::setApplicationVersion(QString::fromStdString(configfiles::ToolVersion()));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "A unit's configuration and live values on the command line.\n\n"
        "Commands:\n"
        "  read PORT            print the unit's configuration file (redirect it: > unit.cfg)\n"
        "  write PORT FILE      check FILE, write every group, read back and verify\n"
        "  compare PORT FILE    list the fields where FILE and the unit differ\n"
        "  status PORT          one reading of the live values\n"
        "  report PORT -o FILE  the service report: settings, firmware, live values, line statistics\n"
        "                       (FILE.pdf, FILE.txt or FILE.md)\n\n"
        "PORT is a COM name (COM1 ... ) as in the window: ~/.config/kelvane/ports/COMn (a link to a\n"
        "device, or a file naming a network line: rtu-tcp://HOST:PORT or modbus-tcp://HOST:PORT) or\n"
        "/dev/ttyS<n-1>.\n"
        "The compressor model is never written (it needs the service code).\n"
        "Notes (--notes) are UTF-8 text of at most 1 MB.\n"
        "Exit status: 0 done, 1 the unit failed or differs (report: a read the unit did not answer;\n"
        "the report is written and says \"not read\"), 2 usage or a bad file, 3 the port does not open,\n"
        "4 the report's file cannot be written (checked before the unit is read; an old file of that\n"
        "name is left as it was).");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption address("address", "Modbus address of the unit (default 1).", "N", "1");
    const QCommandLineOption baud("baud", "Baud rate (default 9600).", "B", "9600");
    const QCommandLineOption json("json", "status: print JSON.");
    const QCommandLineOption output({"o", "output"}, "report: the file to write (.pdf, .txt or .md).",
                                    "FILE");
    const QCommandLineOption notes("notes", "report: the technician's notes, a UTF-8 text file.", "FILE");
    const QCommandLineOption recordingFile("recording", "report: the trends and alarm log of this recording.",
                                           "FILE");
    const QCommandLineOption site("site", "report: the site (remembered for the unit's address).", "TEXT");
    const QCommandLineOption unitName("unit-name", "report: the unit's name (remembered for its address).",
                                      "TEXT");
    const QCommandLineOption technician("technician", "report: the technician's name (remembered).", "TEXT");
    const QCommandLineOption paper("paper", "report: a4 or letter (default: the locale's).", "SIZE");
    parser.addOptions({address, baud, json, output, notes, recordingFile, site, unitName, technician, paper});
    parser.addPositionalArgument("command", "read, write, compare, status or report");
    parser.addPositionalArgument("port", "COM name, e.g. COM3");
    parser.addPositionalArgument("file", "configuration file (write, compare)", "[file]");
    // Usage errors (an unknown option, an option without its value) have status 2, as documented.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::cerr << "kelvane-cli: " << parser.errorText().toStdString() << " (--help)\n";
        return kUsage;
    }
    parser.process(app); // --help, --help-all and --version; the arguments parse, as just seen

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    const bool needsFile = command == "write" || command == "compare";
    const bool known = needsFile || command == "read" || command == "status" || command == "report";
    // write and compare take port and file, the other commands the port only.
    if (!known || args.size() != (needsFile ? 3 : 2)) {
        std::cerr << "kelvane-cli: expected read PORT, write PORT FILE, compare PORT FILE, status PORT or"
                     " report PORT -o FILE (--help)\n";
        return kUsage;
    }
    bool okAddress = false;
    bool okBaud = false;
    const int slave = parser.value(address).toInt(&okAddress);
    const int rate = parser.value(baud).toInt(&okBaud);
    // Address 0 is accepted along with 1 ... 255; the rate must only be positive.
    if (!okAddress || slave < 0 || slave > 255 || !okBaud || rate <= 0) {
        std::cerr << "kelvane-cli: --address takes 0 ... 255 and --baud a positive rate\n";
        return kUsage;
    }
    const std::string com = args.value(1).toStdString();
    const std::string file = args.value(2).toStdString();
    if (needsFile) {
        // A bad file is reported before the port is touched.
        if (!LoadFile(file)) {
            return kUsage;
        }
    }
    ReportOptions reportOptions;
    if (command == "report") {
        reportOptions.output = parser.value(output).toStdString();
        if (reportOptions.output.empty()) {
            std::cerr << "kelvane-cli: report needs -o FILE\n";
            return kUsage;
        }
        if (parser.isSet(notes)) {
            // Checked before anything else is done: at most the limit and one byte more is read.
            const std::string notesPath = parser.value(notes).toStdString();
            QFile notesFile(parser.value(notes));
            if (!notesFile.open(QIODevice::ReadOnly)) {
                std::cerr << "kelvane-cli: " << notesPath << ": " << notesFile.errorString().toStdString()
                          << "\n";
                return kUsage;
            }
            // At most the limit and one byte are read; the size is the larger of the file's size
            // and what was read, so a file over the limit is refused even when its size cannot be
            // known in advance, as for a pipe.
            const QByteArray bytes = notesFile.read(qint64(kelvane::report::kMostNotesBytes) + 1);
            const std::size_t size = std::size_t(std::max<qint64>(notesFile.size(), bytes.size()));
            std::string problem = kelvane::report::NotesTooLong(size);
            if (problem.empty()) {
                // The content is checked only when the size is within the limit.
                problem = kelvane::report::NotesProblem(std::string_view(bytes.constData(), bytes.size()));
            }
            if (!problem.empty()) {
                std::cerr << "kelvane-cli: " << notesPath << ": " << problem << "\n";
                return kUsage;
            }
            // The notes are kept with surrounding whitespace trimmed.
            reportOptions.notes = QString::fromUtf8(bytes).trimmed().toStdString();
        }
        reportOptions.recording = parser.value(recordingFile).toStdString();
        // Each of the three text options is copied only when given, so an unset one stays nullopt;
        // an empty value that was given still counts as set and replaces the remembered name.
        for (auto [option, into] :
             {std::pair{&site, &reportOptions.site}, std::pair{&unitName, &reportOptions.unitName},
              std::pair{&technician, &reportOptions.technician}}) {
            if (parser.isSet(*option)) {
                *into = parser.value(*option).toStdString();
            }
        }
        if (parser.isSet(paper)) {
            // The paper size is matched without regard to case.
            const QString size = parser.value(paper).toLower();
            if (size != "a4" && size != "letter") {
                std::cerr << "kelvane-cli: --paper takes a4 or letter\n";
                return kUsage;
            }
            reportOptions.paper = size == "a4" ? kelvane::report::Paper::A4 : kelvane::report::Paper::Letter;
        }
    }
    if (command == "report") {
        // A report that cannot be written is known before the unit is asked anything.
        std::string error;
        // The output is checked before the port is opened, so an unwritable file returns
        // kOutputFailed without a request on the line.
        if (!kelvane::report::CheckOutput(reportOptions.output, error)) {
            std::cerr << "kelvane-cli: " << reportOptions.output << " cannot be written: " << error << "\n";
            return kOutputFailed;
        }
    }
    // Only the report command asks for the tapped line its statistics need.
    auto line = OpenLine(com, slave, rate, command == "report");
    if (!line) {
        return kNoPort;
    }
    if (command == "report") {
        return Report(*line, com, reportOptions);
    }
    if (command == "read") {
        return Read(*line, com);
    }
    if (command == "write") {
        return Write(*line, com, file);
    }
    if (command == "compare") {
        return Compare(*line, com, file);
    }
    // The only known command left here is status.
    return Status(*line, com, parser.isSet(json));
}
