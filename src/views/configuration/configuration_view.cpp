/*
 * Drives the Configuration page's exchanges with the unit: the per-group Set buttons, the read-all
 * and firmware reads, the All Set sequence and the File-menu read. A click passes guards(), has
 * its group's fields converted and checked into the shared ParameterSet, then queues its kind on
 * the engine. The engine asks Impl for the request through transaction() and reports the outcome
 * through onGood, onBadHeader or onTimeout. These dispatch on the kind still held in
 * state().WriteKind, so each outcome calls end() before anything new may pass guards(). An All Set
 * chains its writes through allSetNext and ends with a verifying read-all.
 */
#include "views/configuration/configuration_view.h"

#include "device/number_text.h"
#include "device/parameters.h"
#include "device/unit_replies.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace kelvane::configuration {
namespace {

using link::TransactionId;

// Kind numbers index kKinds; kLastKind sizes that table so that kinds 0 to 16 each have a row.
constexpr std::uint8_t kReadAll = device::kReadAllKind;
constexpr std::uint8_t kFirmwareVersion = device::kFirmwareVersionKind;
constexpr std::uint8_t kDeviceAddress = 12;
constexpr std::uint8_t kCompressorModel = 16;
constexpr std::uint8_t kLastKind = 16;

// These texts are shown to the operator exactly as written; several kinds share them as busy
// captions.
constexpr std::string_view kBusy = "Systerm Busy,Please Wait";
constexpr std::string_view kIntfan = "Set Intfan!";
constexpr std::string_view kAlarmTemp = "Set Alarm TEMP!";
constexpr std::string_view kAllSetCaption = "Set All";

// One configuration transaction per kind: the button's busy caption and how the transaction ends.
// The registers a Set reads and its checks are the parameter group of the kind.
struct Kind {
    // Selects the engine's transaction description, from which transaction() takes the function
    // code, the expected reply length and the checking rule.
    TransactionId id;
    std::string_view busyCaption; // empty: the Heater's box, with text and caption swapped
    std::string_view successText;
    std::string_view successCaption;
    bool linkCount30;   // LinkAliveCount := 30 after the success
    bool noteOnForeign; // a foreign reply still moves the link bar
    // Copied into every Transaction this kind builds: 100 for the read-all, 200 for the rest.
    int sendIntervalMs;
    // Also copied into the Transaction: 20 for the firmware read, 40 for every other kind.
    std::size_t clearBytes;
};

constexpr std::string_view kDone = "Set Successfully";

// clang-format off
constexpr std::array<Kind, kLastKind + 1> kKinds{{
    /*  0 */ {TransactionId::WriteKind0, "Set Intfan1!", "Set Successfully!", "Set Intfan1", false, true, 200, 40},
    /*  1 */ {TransactionId::WriteKind1, "Set Extfan1!", kDone, "Set Extfan1!", false, true, 200, 40},
    /*  2 */ {TransactionId::WriteKind2, kAlarmTemp, kDone, "Set Alarm TEMP", true, false, 200, 40},
    /*  3 */ {TransactionId::WriteKind3, "", kDone, "Set Heater!", false, true, 200, 40},
    /*  4 */ {TransactionId::WriteKind4, kAlarmTemp, kDone, "Set Compressor", true, false, 200, 40},
    /*  5 */ {TransactionId::WriteKind5, kAlarmTemp, kDone, "Set Alarm Voltage", true, false, 200, 40},
    /*  6 */ {TransactionId::WriteKind6, kAlarmTemp, kDone, "Set Alarm Humidity", true, false, 200, 40},
    /*  7 */ {TransactionId::WriteKind7, kAlarmTemp, kDone, "Set H2FAN", true, false, 200, 40},
    /*  8 */ {TransactionId::WriteKind8, kAlarmTemp, kDone, "Set H2FAN", true, false, 200, 40},
    /*  9 */ {TransactionId::WriteKind9, kIntfan, kDone, "Extinput Option", true, false, 200, 40},
    /* 10 */ {TransactionId::WriteKind10, kIntfan, kDone, "Smog Option", true, false, 200, 40},
    /* 11 */ {TransactionId::WriteKind11, "Calibrate Temp!", kDone, "Calibrate Temp", true, false, 200, 40},
    /* 12 */ {TransactionId::WriteKind12, kIntfan, kDone, "Extinput Option", true, false, 200, 40},
    /* 13 */ {TransactionId::WriteKind13, kAlarmTemp, kDone, "Set Alarm TEMP", true, false, 200, 40},
    /* 14 */ {TransactionId::ReadAll, kIntfan, "", "", true, false, 100, 40},
    /* 15 */ {TransactionId::FirmwareVersion, kIntfan, "", "", true, false, 200, 20},
    /* 16 */ {TransactionId::WriteKind16, "Set Compressor!", kDone, "Compressor Model", true, false, 200, 40},
}};
// clang-format on

// The fields that the read-all clears at the click, in this order. Edit32 sits on the RealTimeData
// page; the poll cycle fills it again, the read-all does not.
constexpr std::array<std::string_view, 44> kClearedByReadAll{
    "Edit12",    "Edit13",    "Edit14",    "Edit27",    "Edit9",     "Edit41", "Edit15", "Edit16", "Edit5",
    "Edit6",     "Edit7",     "Edit8",     "Edit10",    "Edit30",    "Edit32", "Edit33", "Edit42", "Edit34",
    "Edit35",    "Edit36",    "Edit37",    "Edit38",    "Edit39",    "Edit40", "Edit43", "Edit44", "Edit45",
    "Edit46",    "Edit50",    "Edit51",    "Edit52",    "Edit53",    "Edit1",  "Edit2",  "Edit24", "Edit25",
    "ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "Edit18", "Edit28", "Edit29",
};

// What a list register's Set sends while nothing is chosen: the item index -1 as one byte.
constexpr int kNothingChosen = 0xFF;

// Entries are parsed and formatted as char strings, so only a one-character ASCII decimal point
// from the system locale is taken. A longer or non-ASCII one falls back to '.'.
char SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) {
        return static_cast<char>(point.at(0).unicode());
    }
    return '.';
}

} // namespace

// The TransactionOwner the engine calls for the Configuration page. It holds the parameters being
// written, the All Set and File-menu read state, and the extra list items shown for values outside
// a list.
struct ConfigurationView::Impl final : link::TransactionOwner {
    Impl(ui::Form& f, ui::MessageBoxes& b, link::TransactionEngine& e)
        : form(f), boxes(b), engine(e), separator(SystemDecimalSeparator()) {}

    ui::Form& form;
    ui::MessageBoxes& boxes;
    link::TransactionEngine& engine;
    // Given to StoreAndCheck when a group is checked. transaction() encodes the request from it,
    // writeConfirmed takes the new address from it, and allSetVerified compares the read-back
    // against it.
    device::ParameterSet parameters;
    // Starts as the system's separator; setDecimalSeparator replaces it for later conversions and
    // formatting.
    char separator;

    link::EngineState& state() { return engine.state; }

    // Queueing, from the Set and Read buttons.
    void setClick(std::uint8_t kind);
    std::int32_t convert(const device::RegisterRow& row);
    // Converts the group's controls in its order and checks them as its Set does; false after the
    // refusal's box. A text that does not convert throws ui::ConversionError.
    bool convertAndCheck(const device::ParameterGroup& group);
    void clearForReadAll();

    // The transaction in flight, for the engine.
    link::Transaction transaction() override;
    void onGood() override;
    void onBadHeader() override;
    void onBadCrc() override {} // the wait goes on and the same bytes are tested again
    void onTimeout() override;

    // guards() refuses every click while WritePending is nonzero, so each ending path (good,
    // foreign, timeout, short reply) must reach this.
    void end() {
        state().WriteKind = link::kNoWriteKind;
        state().WritePending = 0;
    }
    void writeConfirmed(std::uint8_t kind);
    // What follows a confirmed write once its box is closed (at once during an All Set).
    void afterConfirmed(std::uint8_t kind, std::uint8_t newAddress);

    // The All Set in progress: the kinds still to write, then the verifying read-all.
    struct AllSet {
        bool active = false;
        std::vector<std::uint8_t> kinds;
        std::size_t next = 0; // index of the kind in flight; kinds.size() while verifying
        std::uint8_t current = link::kNoWriteKind;
        bool cancelled = false; // stop after the group in flight
        ConfigurationView::AllSetWatch watch;
    } all;
    void allSetClick();
    // The All Set's guards and every group's checks; the kinds to write, or nothing after a refusal.
    std::optional<std::vector<std::uint8_t>> allSetChecks();
    void allSetBegin(std::vector<std::uint8_t> kinds, ConfigurationView::AllSetWatch watch);
    void allSetWriting();
    void allSetEnded();
    // Records which registers were cleared, read, typed or loaded; typedNow, placeholders and
    // planAllSet draw on it.
    KnownFields known;

    // A read-all for the File menu, and what the last read-all left in the fields.
    struct UnitRead {
        bool active = false;
        bool intoFields = true;
        ConfigurationView::ReadDone done;
    } unitRead;
    // What the technician typed, kept through a read-all: an edit box's text, or what a list's
    // choice stands for (listValue) with its text.
    struct Typed {
        std::uint16_t reg = 0;
        std::string text;
        std::int32_t list = -1;
    };
    std::vector<Typed> keptTyped; // for the read-all under way
    std::vector<Typed> typedNow();
    void restoreTyped(const std::vector<Typed>& typed);
    // The fields' values as the last read-all left them; fieldsReadFromUnit compares the current
    // fields with this.
    std::optional<configfiles::Settings> readAllFields;
    // The engine's port-opening count at that read-all. A reopened port gives a different count,
    // so the snapshot no longer counts as the unit's values.
    std::uint32_t readAllOpening = 0;
    bool guards(std::string_view busyCaption, bool heaterBox);
    void unitReadEnded(const std::optional<configfiles::Settings>& settings);
    configfiles::Settings fieldsAsSettings();
    configfiles::Settings fieldValues(); // the groups' fields alone
    bool inAllSet(std::uint8_t kind) const { return all.active && kind == all.current; }
    void allSetNext();
    void allSetFailed(const std::string& why);
    // The end box's text for the verifying reply.
    std::string allSetVerified();
    void readAllReceived();
    void firmwareReceived();
    void showRegister(const device::RegisterRow& row, std::uint16_t word);

    // A list register's value that is no item of its list (read from the unit or loaded from a
    // file) shows as an extra item after the list's own, "2 (not in list)", chosen. While it is
    // chosen, the group's Set sends that number back and a file saved from the fields keeps it.
    struct Unlisted {
        std::uint16_t word = 0;
        int index = 0; // the extra item's index in the list
    };
    // Keyed by register, at most one extra item for each list.
    std::map<std::uint16_t, Unlisted> unlisted;
    // Shows a list register's value in its list: the item of that index, else the extra item for
    // the number; nothing chosen for nullopt. An earlier extra item goes.
    void showList(const device::RegisterRow& row, std::optional<std::uint16_t> value);
    // What the list's choice stands for: an item index, the extra item's number, -1 for none.
    std::int32_t listValue(const device::RegisterRow& row);
};

// Refuses while Button1 still offers Open (the port is not open) or while a write is pending. For
// the Heater kind, whose busy caption is empty, the busy box has its text and caption swapped.
bool ConfigurationView::Impl::guards(std::string_view busyCaption, bool heaterBox) {
    if (form.button("Button1").caption() == "Open") {
        boxes.show("ComPort Not Open!!", "Comm Error");
        return false;
    }
    if (state().WritePending) {
        if (heaterBox) {
            boxes.show("Set Heater!", std::string(kBusy));
        } else {
            boxes.show(std::string(kBusy), std::string(busyCaption));
        }
        return false;
    }
    // Nothing is pending: an All Set or a File-menu read that a page change dropped is over.
    all.active = false;
    unitRead.active = false;
    return true;
}

// The steps run in order: guards, then conversion and checks, then queueing. A conversion error
// thrown by convert leaves setClick before anything is queued. Kinds with no parameter group (the
// read-all, the firmware read) skip the checks. The read-all clears its fields only after it is
// queued.
void ConfigurationView::Impl::setClick(std::uint8_t kind) {
    const Kind& k = kKinds[kind];
    if (!guards(k.busyCaption, k.busyCaption.empty())) {
        return;
    }
    if (const device::ParameterGroup* group = device::GroupOfKind(kind); group && !convertAndCheck(*group)) {
        return;
    }
    engine.queueWrite(kind);
    if (kind == kReadAll) {
        clearForReadAll();
    }
}

bool ConfigurationView::Impl::convertAndCheck(const device::ParameterGroup& group) {
    // Room for 11 values; the span passes on only as many as the group's order holds.
    std::array<std::int32_t, 11> values{};
    for (std::size_t i = 0; i < group.order().size(); ++i) {
        values[i] = convert(device::RegisterAt(group.order()[i]));
    }
    // On refusal the box is shown and nothing is queued, so the fields stay as the technician left
    // them.
    if (!device::StoreAndCheck(group, parameters, std::span(values).first(group.order().size())).accepted) {
        boxes.show("Data out of range!!", "Set Unsuccessfully");
        return false;
    }
    return true;
}

// A selection yields listValue's number: an item index, the extra item's number, or -1. Any other
// entry is parsed by its entry class with the current separator; text that does not convert throws
// with the converter's message.
std::int32_t ConfigurationView::Impl::convert(const device::RegisterRow& row) {
    if (row.entry == device::EntryClass::Selection) {
        return listValue(row);
    }
    const device::Entry entry = device::ConvertEntry(row.entry, form.edit(row.control).text(), separator);
    if (!entry.value) {
        throw ui::ConversionError(entry.error);
    }
    return *entry.value;
}

// Lists go through showList with no value, so an extra not-in-list item is removed as well as the
// choice. Each list's row is found in the register map by its control name.
void ConfigurationView::Impl::clearForReadAll() {
    known.cleared();
    for (std::string_view name : kClearedByReadAll) {
        if (name.starts_with("ComboBox")) {
            const auto map = device::RegisterMap();
            const auto row = std::find_if(map.begin(), map.end(),
                                          [name](const device::RegisterRow& r) { return r.control == name; });
            assert(row != map.end());
            showList(*row, std::nullopt);
        } else {
            form.edit(name).setText("");
        }
    }
}

// Called by the engine for the kind in WriteKind. KindRequest builds the bytes from the slave
// address, the kind and the stored parameters; the timing and the clearing come from the kind's
// row, and the reply's shape from the engine's table.
link::Transaction ConfigurationView::Impl::transaction() {
    const std::uint8_t kind = state().WriteKind;
    const Kind& k = kKinds[kind];
    const link::TransactionInfo& info = link::Info(k.id);
    link::Transaction t;
    t.request = device::KindRequest(state().SlaveAddress, kind, parameters);
    t.sendIntervalMs = k.sendIntervalMs;
    t.function = static_cast<std::uint8_t>(info.function);
    t.expectedLength = info.expectedLength;
    t.rule = info.rule;
    t.clearBytes = k.clearBytes;
    return t;
}

void ConfigurationView::Impl::onGood() {
    const std::uint8_t kind = state().WriteKind;
    if (kind == kReadAll) {
        readAllReceived();
    } else if (kind == kFirmwareVersion) {
        firmwareReceived();
    } else {
        writeConfirmed(kind);
    }
}

// A reply from another unit. For kinds 0, 1 and 3 (noteOnForeign) it still counts as link
// activity. end() runs before any box or callback, so a new click can pass guards at once.
void ConfigurationView::Impl::onBadHeader() {
    const std::uint8_t kind = state().WriteKind;
    if (kKinds[kind].noteOnForeign) {
        engine.NoteLinkActivity();
    }
    end();
    // A File-menu read ends with no settings; unitReadEnded does nothing when no such read is
    // active.
    if (inAllSet(kind)) {
        allSetFailed("a reply from another unit");
    } else if (kind == kReadAll) {
        unitReadEnded(std::nullopt);
    }
}

// Unlike a bad CRC, which keeps waiting, a timeout ends the transaction with the same follow-ups
// as a foreign reply, but notes no link activity.
void ConfigurationView::Impl::onTimeout() {
    const std::uint8_t kind = state().WriteKind;
    end();
    if (inAllSet(kind)) {
        allSetFailed("no answer");
    } else if (kind == kReadAll) {
        unitReadEnded(std::nullopt);
    }
}

void ConfigurationView::Impl::writeConfirmed(std::uint8_t kind) {
    const Kind& k = kKinds[kind];
    // Nothing is pending while the box is open: ticks keep running and a Set is accepted meanwhile.
    end();
    // Drops bytes still waiting after the reply, so they are not taken as part of the next one.
    engine.port().purgeInput();
    // Taken when the write is confirmed, not when the box closes, so a Set made while the box is
    // open cannot change the address applied. Only the low byte is kept: 0x1234 gives 0x34.
    const auto newAddress =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(parameters.DeviceAddress.Address) & 0xFFu);
    // Inside an All Set no box is shown: the follow-up runs at once and the next group is queued.
    if (inAllSet(kind)) {
        afterConfirmed(kind, newAddress);
        allSetNext();
        return;
    }
    boxes.show(std::string(k.successText), std::string(k.successCaption),
               [this, kind, newAddress] { afterConfirmed(kind, newAddress); });
}

// Only the device address kind (12) moves this side to the new address and shows it in Edit17, so
// the requests that follow use it.
void ConfigurationView::Impl::afterConfirmed(std::uint8_t kind, std::uint8_t newAddress) {
    engine.NoteLinkActivity();
    if (kind == kDeviceAddress) {
        state().SlaveAddress = newAddress;
        form.edit("Edit17").setText(std::to_string(newAddress));
    }
    if (kKinds[kind].linkCount30) {
        state().LinkAliveCount = 30;
    }
}

void ConfigurationView::Impl::allSetClick() {
    if (std::optional<std::vector<std::uint8_t>> kinds = allSetChecks()) {
        allSetBegin(std::move(*kinds), {});
    }
}

// Every group is converted and checked before any write is queued, so one refusal stops the whole
// All Set with nothing sent. A conversion error throws out of this method in the same way.
std::optional<std::vector<std::uint8_t>> ConfigurationView::Impl::allSetChecks() {
    if (!guards(kAllSetCaption, false)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> kinds;
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        if (group.kind == kCompressorModel && !form.button("Button23").isVisible()) {
            continue; // a service-code setting
        }
        if (!convertAndCheck(group)) {
            return std::nullopt;
        }
        kinds.push_back(group.kind);
    }
    return kinds;
}

// Resets every field of `all`, because an earlier All Set may have stopped part-way through with
// its fields still set.
void ConfigurationView::Impl::allSetBegin(std::vector<std::uint8_t> kinds,
                                          ConfigurationView::AllSetWatch watch) {
    all.active = true;
    all.kinds = std::move(kinds);
    all.next = 0;
    all.current = all.kinds.front();
    all.cancelled = false;
    all.watch = std::move(watch);
    allSetWriting();
    engine.queueWrite(all.current);
}

// Reports progress as the group's title with its index and the count. Once next reaches the count,
// the title is empty for the verifying read. With 5 groups the calls run from index 0 to 4, then
// an empty title at 5 of 5.
void ConfigurationView::Impl::allSetWriting() {
    if (all.watch.writing) {
        const bool verifying = all.next >= all.kinds.size();
        all.watch.writing(verifying ? std::string_view() : device::GroupOfKind(all.current)->title, all.next,
                          all.kinds.size());
    }
}

// The callback is moved out and the watch cleared before it runs, so the callback may start
// another All Set without its new watch being wiped.
void ConfigurationView::Impl::allSetEnded() {
    all.active = false;
    if (all.watch.ended) {
        const auto ended = std::move(all.watch.ended);
        all.watch = {};
        ended();
    }
}

// Called after each confirmed write, so Cancel takes effect only between groups: the write in
// flight finishes first. Example: with 6 groups and Cancel pressed during the third, next becomes
// 3 and the box lists the first three titles as written. A cancel during the last group still lets
// the verifying read run.
void ConfigurationView::Impl::allSetNext() {
    ++all.next;
    if (all.cancelled && all.next < all.kinds.size()) {
        std::string written;
        for (std::size_t i = 0; i < all.next; ++i) {
            written += (i == 0 ? "" : ", ") + std::string(device::GroupOfKind(all.kinds[i])->title);
        }
        const std::string text = "Stopped by Cancel: " + std::to_string(all.next) + " of " +
                                 std::to_string(all.kinds.size()) + " groups written (" + written +
                                 "), none after them; not read back";
        allSetEnded();
        boxes.show(text, std::string(kAllSetCaption));
        return;
    }
    if (all.next < all.kinds.size()) {
        all.current = all.kinds[all.next];
    } else {
        // After the last group the read-all verifies them; inAllSet(kReadAll) holds from here on.
        all.current = kReadAll;
    }
    allSetWriting();
    engine.queueWrite(all.current);
}

// next tells which step failed: below the count it is the group in flight, at the count it is the
// read-back. Example: with 6 groups and a failure at index 2, the box names the third group with 2
// of 6 written before it.
void ConfigurationView::Impl::allSetFailed(const std::string& why) {
    allSetEnded();
    std::string text;
    if (all.next < all.kinds.size()) {
        text = std::string(device::GroupOfKind(all.kinds[all.next])->title) + " not written (" + why + "); " +
               std::to_string(all.next) + " of " + std::to_string(all.kinds.size()) +
               " groups written before it, none after it";
    } else {
        text = std::to_string(all.kinds.size()) + " groups written; the read-back failed (" + why +
               "), so none is verified";
    }
    boxes.show(text, std::string(kAllSetCaption));
}

// Compares each written group's registers in the read-all reply with what was sent. A group is
// named once, at its first differing register. Register r's word is read high byte first at bytes
// 3+2r and 4+2r; register 5, for instance, sits at bytes 13 and 14.
std::string ConfigurationView::Impl::allSetVerified() {
    allSetEnded();
    const auto rx = engine.received();
    std::string differing;
    for (std::uint8_t kind : all.kinds) {
        const device::ParameterGroup& group = *device::GroupOfKind(kind);
        for (std::uint16_t reg : group.order()) {
            const std::size_t at = 3 + 2 * std::size_t{reg};
            const auto word = static_cast<std::uint16_t>((rx[at] << 8) | rx[at + 1]);
            if (word != device::RegisterAt(reg).wordIn(parameters)) {
                differing += (differing.empty() ? "" : ", ") + std::string(group.title);
                break;
            }
        }
    }
    const std::string count = std::to_string(all.kinds.size());
    return differing.empty() ? count + " groups written and verified"
                             : count + " groups written; the unit holds other values in: " + differing;
}

void ConfigurationView::Impl::readAllReceived() {
    const auto rx = engine.received();
    // A reply announcing fewer registers than asked for does not cover the whole block: it is
    // ended like a reply from another unit instead of showing bytes it did not carry.
    const bool verifying = inAllSet(kReadAll);
    const auto read = device::DecodeReadAll(rx);
    if (!read) {
        end();
        if (verifying) {
            allSetFailed("a short reply");
        } else {
            unitReadEnded(std::nullopt);
        }
        return;
    }
    const std::array<std::uint16_t, device::kRegisterCount>& words = *read;
    // Fields are left alone only for a File-menu read that asked for the settings without filling
    // the fields; in every other case they are filled.
    const bool fill = !(unitRead.active && !unitRead.intoFields);
    if (fill) {
        for (const device::RegisterRow& row : device::RegisterMap()) {
            if (row.shown != device::DisplayClass::None) {
                showRegister(row, words[row.reg]);
            }
        }
        // Snapshots the fields just shown, together with the port-opening count, so
        // fieldsReadFromUnit can tell later whether they still match this read.
        readAllFields = fieldValues();
        readAllOpening = engine.portOpenings();
        known.readAll(words, readAllOpening);
        if (unitRead.active) {
            // A read that keeps typed fields puts the technician's text back over the values just
            // shown.
            restoreTyped(keptTyped);
        }
    }
    // Computed before end() and the link bookkeeping, but shown only after them.
    const std::string verified = verifying ? allSetVerified() : std::string();
    engine.port().purgeInput();
    engine.NoteLinkActivity();
    state().LinkAliveCount = 30;
    end();
    if (verifying) {
        boxes.show(verified, std::string(kAllSetCaption));
    } else if (unitRead.active) {
        // Built from the raw words, not from the fields, so a read that left the fields alone
        // still reports the unit's values. The firmware is whatever SWV shows at this moment.
        configfiles::Settings unit = configfiles::FromRegisters(words);
        unit.unitAddress = state().SlaveAddress;
        unit.firmware = form.edit("SWV").text();
        unitReadEnded(unit);
    }
}

// The state is cleared and the callback moved out before it runs, so the callback may start
// another read.
void ConfigurationView::Impl::unitReadEnded(const std::optional<configfiles::Settings>& settings) {
    if (!unitRead.active) {
        return;
    }
    unitRead.active = false;
    keptTyped.clear();
    const ConfigurationView::ReadDone done = std::move(unitRead.done);
    if (done) {
        done(settings);
    }
}

configfiles::Settings ConfigurationView::Impl::fieldsAsSettings() {
    configfiles::Settings s = fieldValues();
    s.unitAddress = state().SlaveAddress;
    s.firmware = form.edit("SWV").text();
    return s;
}

configfiles::Settings ConfigurationView::Impl::fieldValues() {
    configfiles::Settings s;
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            const device::RegisterRow& row = device::RegisterAt(reg);
            if (row.entry == device::EntryClass::Selection) {
                const ui::ComboBox& combo = form.combo(row.control);
                const int index = combo.itemIndex();
                const auto kept = unlisted.find(reg);
                // The extra item: the number the unit held; nothing chosen: what the Set sends
                // (-1 as one byte).
                s.values[reg] = kept != unlisted.end() && index == kept->second.index
                                    ? std::to_string(kept->second.word)
                                : index >= 0 ? combo.itemText(index)
                                             : std::to_string(kNothingChosen);
            } else {
                // The text is stripped, then put through NormaliseDecimal with the current
                // separator. Text it does not accept is kept as typed, so the snapshot still
                // compares equal while nothing changes.
                const std::string text = device::StripEntry(form.edit(row.control).text());
                const auto plain = device::NormaliseDecimal(text, separator, true);
                s.values[reg] = plain ? *plain : text;
            }
        }
    }
    return s;
}

void ConfigurationView::Impl::showRegister(const device::RegisterRow& row, std::uint16_t word) {
    if (row.shown == device::DisplayClass::Selection) {
        showList(row, word);
        return;
    }
    form.edit(row.control).setText(device::FormatRegister(row.shown, word, separator));
}

// Removing the old extra item first leaves only the list's own items, so itemCount counts them.
// Example: with 4 items, the value 7 appends NotInListText(7) at index 4, chooses it and records
// {7, 4}; the value 2 just chooses item 2.
void ConfigurationView::Impl::showList(const device::RegisterRow& row, std::optional<std::uint16_t> value) {
    ui::ComboBox& combo = form.combo(row.control);
    if (const auto kept = unlisted.find(row.reg); kept != unlisted.end()) {
        combo.removeItem(kept->second.index);
        unlisted.erase(kept);
    }
    const int listed = combo.itemCount();
    if (!value) {
        combo.setItemIndex(-1);
        combo.setText("");
        return;
    }
    if (*value < listed) {
        combo.setItemIndex(*value);
        combo.setText(combo.itemText(*value));
        return;
    }
    unlisted[row.reg] = {*value, listed};
    combo.addItem(NotInListText(*value));
    combo.setItemIndex(listed);
    combo.setText(combo.itemText(listed));
}

// Only the registers that known marks as typed, in group order. A list gives both its shown text
// and what its choice stands for.
std::vector<ConfigurationView::Impl::Typed> ConfigurationView::Impl::typedNow() {
    std::vector<Typed> typed;
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        for (std::uint16_t reg : group.order()) {
            if (!known.isTyped(reg)) {
                continue;
            }
            const device::RegisterRow& row = device::RegisterAt(reg);
            if (row.entry == device::EntryClass::Selection) {
                typed.push_back({reg, form.combo(row.control).text(), listValue(row)});
            } else {
                typed.push_back({reg, form.edit(row.control).text(), -1});
            }
        }
    }
    return typed;
}

// known.typed marks each register again, because the read-all's clear and its own record replace
// the typed marks.
void ConfigurationView::Impl::restoreTyped(const std::vector<Typed>& typed) {
    for (const Typed& t : typed) {
        const device::RegisterRow& row = device::RegisterAt(t.reg);
        if (row.entry == device::EntryClass::Selection) {
            showList(row, t.list >= 0 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(t.list))
                                      : std::nullopt);
            form.combo(row.control).setText(t.text); // text typed over the list stays as typed
        } else {
            form.edit(row.control).setText(t.text);
        }
        known.typed(t.reg);
    }
}

// Example: with the extra item for 7 at index 4, choosing it gives 7, item 2 gives 2, and no
// choice gives -1.
std::int32_t ConfigurationView::Impl::listValue(const device::RegisterRow& row) {
    const int index = form.combo(row.control).itemIndex();
    const auto kept = unlisted.find(row.reg);
    return kept != unlisted.end() && index == kept->second.index ? kept->second.word : index;
}

// A reply that does not decode just ends the transaction: SWV keeps its text and no link activity
// is noted.
void ConfigurationView::Impl::firmwareReceived() {
    const std::optional<std::string> firmware = device::DecodeFirmware(engine.received());
    if (!firmware) {
        end();
        return;
    }
    form.edit("SWV").setText(device::Latin1ToUtf8(*firmware));
    engine.port().purgeInput();
    engine.NoteLinkActivity();
    state().LinkAliveCount = 30;
    end();
}

ConfigurationView::ConfigurationView(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine)
    : impl_(std::make_unique<Impl>(form, boxes, engine)) {}
ConfigurationView::~ConfigurationView() = default;

link::TransactionOwner& ConfigurationView::owner() {
    return *impl_;
}

// Affects later conversions and formatting only; text already in the fields keeps its separator.
void ConfigurationView::setDecimalSeparator(char separator) {
    impl_->separator = separator;
}

// Each button queues the kind of its kKinds row; Button13 alone starts the All Set rather than a
// single kind.
void ConfigurationView::SetClick() {
    impl_->setClick(0);
}
void ConfigurationView::Button10Click() {
    impl_->setClick(1);
}
void ConfigurationView::Button11Click() {
    impl_->setClick(2);
}
void ConfigurationView::Button15Click() {
    impl_->setClick(3);
}
void ConfigurationView::Button14Click() {
    impl_->setClick(4);
}
void ConfigurationView::Button9Click() {
    impl_->setClick(5);
}
void ConfigurationView::Button19Click() {
    impl_->setClick(6);
}
void ConfigurationView::Button20Click() {
    impl_->setClick(7);
}
void ConfigurationView::Button21Click() {
    impl_->setClick(8);
}
void ConfigurationView::Button4Click() {
    impl_->setClick(9);
}
void ConfigurationView::Button18Click() {
    impl_->setClick(10);
}
void ConfigurationView::Button3Click() {
    impl_->setClick(11);
}
void ConfigurationView::Button7Click() {
    impl_->setClick(12);
}
void ConfigurationView::Button22Click() {
    impl_->setClick(13);
}
void ConfigurationView::Button12Click() {
    impl_->setClick(kReadAll);
}
void ConfigurationView::Button13Click() {
    impl_->allSetClick();
}
void ConfigurationView::Button5Click() {
    impl_->setClick(kFirmwareVersion);
}
void ConfigurationView::Button23Click() {
    impl_->setClick(16);
}

configfiles::Settings ConfigurationView::fieldsAsSettings() {
    return impl_->fieldsAsSettings();
}

// True only while a read-all has filled the fields, the port is open, it has not been reopened
// since, and every group field still reads as it did then.
bool ConfigurationView::fieldsReadFromUnit() {
    Impl& m = *impl_;
    return m.readAllFields && m.form.button("Button1").caption() != "Open" &&
           m.readAllOpening == m.engine.portOpenings() && m.fieldValues().values == m.readAllFields->values;
}

// When Load gives no settings, its problems are returned and nothing is shown. Otherwise every
// register in the file is marked loaded. Lists show the value from the converted parameters; edits
// show the file's text with '.' replaced by the current separator, so with ',' the text 2.5 shows
// as 2,5.
std::vector<configfiles::Problem> ConfigurationView::loadIntoFields(const std::string& path) {
    const configfiles::Loaded loaded = configfiles::Load(path);
    if (!loaded.settings) {
        return loaded.problems;
    }
    device::ParameterSet converted = loaded.parameters;
    for (const auto& [reg, text] : loaded.settings->values) {
        const device::RegisterRow& row = device::RegisterAt(reg);
        impl_->known.loaded(reg);
        if (row.entry == device::EntryClass::Selection) {
            // The item of the file's text, or the number it gives in place of one (checked by Load).
            impl_->showList(row, row.access(converted).word());
        } else {
            std::string shown = text;
            for (char& c : shown) {
                if (c == '.') {
                    c = impl_->separator;
                }
            }
            impl_->form.edit(row.control).setText(shown);
        }
    }
    return {};
}

// guards() clears any earlier unitRead first. The new read state is set after clearForReadAll, and
// keptTyped is emptied here so that only readKeepingTyped fills it.
bool ConfigurationView::readUnit(bool intoFields, ReadDone done) {
    Impl& m = *impl_;
    if (!m.guards(kIntfan, false)) {
        return false;
    }
    m.engine.queueWrite(kReadAll);
    if (intoFields) {
        m.clearForReadAll();
    }
    m.unitRead = {true, intoFields, std::move(done)};
    m.keptTyped.clear();
    return true;
}

// The typed values are taken before readUnit clears the fields, put back at once, and kept so that
// readAllReceived puts them back again over the unit's values.
bool ConfigurationView::readKeepingTyped(ReadDone done) {
    Impl& m = *impl_;
    std::vector<Impl::Typed> typed = m.typedNow();
    if (!readUnit(true, std::move(done))) {
        return false;
    }
    m.restoreTyped(typed); // never shown empty while the read is under way
    m.keptTyped = std::move(typed);
    return true;
}

std::vector<std::uint16_t> ConfigurationView::typedFields() const {
    std::vector<std::uint16_t> regs;
    for (const Impl::Typed& t : impl_->typedNow()) {
        regs.push_back(t.reg);
    }
    return regs;
}

// Comm Address: the address this side uses, at once and without any check.
void ConfigurationView::Button8Click() {
    const device::Entry entry = device::ConvertEntry(device::EntryClass::Integer,
                                                     impl_->form.edit("Edit17").text(), impl_->separator);
    if (!entry.value) {
        throw ui::ConversionError(entry.error);
    }
    // Only the low byte is used: 300 becomes 44.
    impl_->state().SlaveAddress = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*entry.value) & 0xFFu);
}

// Runs the same guards as a click, boxes and resets included; kAllSetKind selects the All Set
// caption.
bool ConfigurationView::guardsPass(std::uint8_t kind) {
    if (kind == kAllSetKind) {
        return impl_->guards(kAllSetCaption, false);
    }
    const Kind& k = kKinds[kind];
    return impl_->guards(k.busyCaption, k.busyCaption.empty());
}

// Marks every row bound to this control; an empty control name matches no row.
void ConfigurationView::fieldTyped(std::string_view control) {
    for (const device::RegisterRow& row : device::RegisterMap()) {
        if (!row.control.empty() && row.control == control) {
            impl_->known.typed(row.reg);
        }
    }
}

// A kind with no parameter group, such as the read-all, has no placeholders.
std::vector<std::uint16_t> ConfigurationView::placeholders(std::uint8_t kind) const {
    const device::ParameterGroup* group = device::GroupOfKind(kind);
    return group ? impl_->known.placeholders(*group, impl_->engine.portOpenings())
                 : std::vector<std::uint16_t>{};
}

// The same filter as allSetChecks, without the checks or their boxes.
std::vector<std::uint8_t> ConfigurationView::allSetKinds() const {
    std::vector<std::uint8_t> kinds;
    for (const device::ParameterGroup& group : device::ParameterGroups()) {
        if (group.kind != kCompressorModel || impl_->form.button("Button23").isVisible()) {
            kinds.push_back(group.kind);
        }
    }
    return kinds;
}

std::optional<ConfigurationView::AllSetPlan> ConfigurationView::planAllSet() {
    Impl& m = *impl_;
    std::optional<std::vector<std::uint8_t>> kinds = m.allSetChecks();
    if (!kinds) {
        return std::nullopt;
    }
    AllSetPlan plan;
    plan.changes = Changes(*kinds, m.parameters, m.known, m.engine.portOpenings());
    plan.kinds = std::move(*kinds);
    return plan;
}

// Runs no guards or checks again; the writes encode `parameters` as the last checks left them.
void ConfigurationView::startAllSet(const AllSetPlan& plan, AllSetWatch watch) {
    impl_->allSetBegin(plan.kinds, std::move(watch));
}

// Has no effect when no All Set is active, since the flag then stays false.
void ConfigurationView::cancelAllSet() {
    impl_->all.cancelled = impl_->all.active;
}

char ConfigurationView::decimalSeparator() const {
    return impl_->separator;
}

} // namespace kelvane::configuration
