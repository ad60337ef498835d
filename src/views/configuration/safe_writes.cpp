/*
 * Stands between the Set buttons and the view. Before a group's Set, it asks about fields that
 * still hold placeholders and offers Read First, Write Anyway or Cancel; Read First reads the unit
 * while keeping the typed fields. The All Set also lists every register change from the view's
 * plan, and it writes only if a fresh plan taken at the moment of the answer is the same. Every
 * question, box and progress text names fields through label_.
 */
#include "views/configuration/safe_writes.h"

#include "device/parameters.h"

namespace kelvane::configuration {
namespace {

constexpr const char* kAllCaption = "Set All";
constexpr const char* kReadFirstDoes =
    "Read First reads the unit and shows its values, keeping what you typed; nothing is written.";

} // namespace

// An empty label is replaced here, so label_ can always be called from fieldList and from
// ChangesText.
SafeWrites::SafeWrites(ConfigurationView& view, ui::Questions& questions, ui::Progress& progress,
                       ui::MessageBoxes& boxes, FieldLabel label)
    : view_(view), questions_(questions), progress_(progress), boxes_(boxes), label_(std::move(label)) {
    if (!label_) {
        label_ = [](const device::RegisterRow& row) { return FieldName(row); };
    }
}

// Labels are joined with ", " in the order given; empty input gives an empty string.
std::string SafeWrites::fieldList(const std::vector<std::uint16_t>& regs) const {
    std::string names;
    for (std::uint16_t reg : regs) {
        names += (names.empty() ? "" : ", ") + label_(device::RegisterAt(reg));
    }
    return names;
}

// The group pointer is used without a check, so kind must name a group GroupOfKind knows.
std::string SafeWrites::placeholdersText(std::uint8_t kind) const {
    const device::ParameterGroup* group = device::GroupOfKind(kind);
    return std::string(group->title) +
           ": these fields were not read from this unit since you opened the port, nor loaded from a "
           "file or typed:\n" +
           fieldList(view_.placeholders(kind)) + "\n\n" + kReadFirstDoes;
}

std::string SafeWrites::allPlaceholdersText() const {
    std::string text =
        "These fields were not read from this unit since you opened the port, nor loaded from a file "
        "or typed:\n";
    // Groups without placeholders are left out, so the text names only the groups a write would
    // fill blindly, each followed by its fields in parentheses.
    for (std::uint8_t kind : view_.allSetKinds()) {
        const std::vector<std::uint16_t> regs = view_.placeholders(kind);
        if (!regs.empty()) {
            text += std::string(device::GroupOfKind(kind)->title) + " (" + fieldList(regs) + ")\n";
        }
    }
    return text + "\n" + kReadFirstDoes;
}

// Registers are grouped by consecutive runs of the same group. If regs hold a and b of group A and
// then c of group B, the text has one line for A with two labels and one line for B. If A appeared
// again later, it would get a second line. flush prints nothing while group is nullptr, which
// covers the first change and any register without a group.
std::string SafeWrites::keptText(const std::vector<std::uint16_t>& regs, bool answered) const {
    std::string text = answered ? "Read First kept what you typed in these fields; the others show the "
                                  "unit's values:\n"
                                : "The unit did not answer Read First. These fields keep what you typed:\n";
    const device::ParameterGroup* group = nullptr;
    std::vector<std::uint16_t> inGroup;
    const auto flush = [&] {
        if (group != nullptr) {
            text += std::string(group->title) + " (" + fieldList(inGroup) + ")\n";
        }
        inGroup.clear();
    };
    for (std::uint16_t reg : regs) {
        const device::ParameterGroup* g = device::GroupOfRegister(reg);
        if (g != group) {
            flush();
            group = g;
        }
        inGroup.push_back(reg);
    }
    flush();
    return text;
}

void SafeWrites::setClick(std::uint8_t kind, std::function<void()> set) {
    if (!view_.guardsPass(kind)) {
        return; // their box is shown
    }
    // With no placeholders, the view's own Set runs without any question.
    if (view_.placeholders(kind).empty()) {
        set();
        return;
    }
    const std::string caption = "Set " + std::string(device::GroupOfKind(kind)->title);
    // The answer index follows the button order: 0 is Read First and 1 is Write Anyway. Any other
    // answer, Cancel included, does nothing. set is moved into the callback, so it runs only when
    // chosen.
    questions_.ask(placeholdersText(kind), caption, {kReadFirst, kWriteAnyway, kCancel},
                   [this, set = std::move(set)](int answer) {
                       if (answer == 0) {
                           readFirst();
                       } else if (answer == 1) {
                           set();
                       }
                   });
}

void SafeWrites::readFirst() {
    // The typed fields are captured when the button is clicked and copied into the callback, so
    // the box names the fields that were typed at the click.
    const std::vector<std::uint16_t> kept = view_.typedFields();
    view_.readKeepingTyped([this, kept](const std::optional<configfiles::Settings>& unit) {
        // No box is shown when nothing was typed. Otherwise the wording depends on whether the
        // unit's values came back.
        if (!kept.empty()) {
            boxes_.show(keptText(kept, unit.has_value()), kReadFirst);
        }
    });
}

void SafeWrites::allSetClick() {
    if (!view_.guardsPass(ConfigurationView::kAllSetKind)) {
        return;
    }
    // The || stops asking for placeholders once one group has been found to have them.
    bool placeholders = false;
    for (std::uint8_t kind : view_.allSetKinds()) {
        placeholders = placeholders || !view_.placeholders(kind).empty();
    }
    if (!placeholders) {
        confirmAllSet();
        return;
    }
    questions_.ask(allPlaceholdersText(), kAllCaption, {kReadFirst, kWriteAnyway, kCancel},
                   [this](int answer) {
                       if (answer == 0) {
                           readFirst();
                       } else if (answer == 1) {
                           confirmAllSet();
                       }
                   });
}

// What the unit would hold after the write, and the write once the technician agrees. The fields
// are checked again when the answer comes: what goes out is what was shown.
void SafeWrites::confirmAllSet() {
    // When the view gives no plan, nothing is asked and nothing is written.
    const std::optional<ConfigurationView::AllSetPlan> plan = view_.planAllSet();
    if (!plan) {
        return;
    }
    std::string changes = ChangesText(plan->changes, view_.decimalSeparator(), label_);
    // Empty change text means every register equals what was last read. The message then gives the
    // group count instead; for example, three kinds give "3 groups: …".
    const std::string text =
        changes.empty()
            ? std::to_string(plan->kinds.size()) +
                  " groups: every register holds what was last read; writing sends the same values."
            : "These registers change on the unit:\n\n" + changes;
    questions_.ask(text, kAllCaption, {kWrite, kCancel}, [this, shown = plan->changes](int answer) {
        // Any answer but Write, the first button, ends here without writing.
        if (answer != 0) {
            return;
        }
        const std::optional<ConfigurationView::AllSetPlan> now = view_.planAllSet();
        if (!now) {
            return;
        }
        if (now->changes != shown) {
            confirmAllSet(); // the fields changed while the question was open: ask about what they hold now
            return;
        }
        // The progress box's Cancel only asks the view to stop and changes the text. The box
        // closes when ended fires.
        progress_.open(kAllCaption, "Writing …", [this] {
            view_.cancelAllSet();
            progress_.setText("Stopping after the group being written …");
        });
        ConfigurationView::AllSetWatch watch;
        // An empty title marks the read-back after all groups. Otherwise index is zero-based, so
        // the second of 14 groups shows "(2 of 14)".
        watch.writing = [this](std::string_view title, std::size_t index, std::size_t count) {
            progress_.setText(
                title.empty() ? "Reading the unit back to verify the " + std::to_string(count) + " groups …"
                              : "Writing " + std::string(title) + " (" + std::to_string(index + 1) + " of " +
                                    std::to_string(count) + ") …");
        };
        watch.ended = [this] { progress_.close(); };
        // The fresh plan, which was just compared with what was shown, is the one written.
        view_.startAllSet(*now, std::move(watch));
    });
}

} // namespace kelvane::configuration
