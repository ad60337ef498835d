#include "views/configuration/safe_writes.h"

#include "device/parameters.h"

namespace kelvane::configuration {
namespace {

constexpr const char* kAllCaption = "Set All";

std::string FieldList(const std::vector<std::uint16_t>& regs) {
    std::string names;
    for (std::uint16_t reg : regs) {
        names += (names.empty() ? "" : ", ") + FieldName(device::RegisterAt(reg));
    }
    return names;
}

} // namespace

SafeWrites::SafeWrites(ConfigurationView& view, ui::Questions& questions, ui::Progress& progress)
    : view_(view), questions_(questions), progress_(progress) {}

std::string SafeWrites::placeholdersText(std::uint8_t kind) const {
    const device::ParameterGroup* group = device::GroupOfKind(kind);
    return std::string(group->title) +
           ": these fields still hold placeholders, not values read from the unit, loaded from a file or "
           "typed:\n" +
           FieldList(view_.placeholders(kind)) +
           "\n\nRead First reads the unit and shows its values; nothing is written.";
}

std::string SafeWrites::allPlaceholdersText() const {
    std::string text =
        "These groups still hold placeholders, not values read from the unit, loaded from a file "
        "or typed:\n";
    for (std::uint8_t kind : view_.allSetKinds()) {
        const std::vector<std::uint16_t> regs = view_.placeholders(kind);
        if (!regs.empty()) {
            text += std::string(device::GroupOfKind(kind)->title) + " (" + FieldList(regs) + ")\n";
        }
    }
    return text + "\nRead First reads the unit and shows its values; nothing is written.";
}

void SafeWrites::setClick(std::uint8_t kind, std::function<void()> set) {
    if (!view_.guardsPass(kind)) {
        return; // their box is shown
    }
    if (view_.placeholders(kind).empty()) {
        set();
        return;
    }
    const std::string caption = "Set " + std::string(device::GroupOfKind(kind)->title);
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
    view_.Button12Click();
}

void SafeWrites::allSetClick() {
    if (!view_.guardsPass(ConfigurationView::kAllSetKind)) {
        return;
    }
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
    const std::optional<ConfigurationView::AllSetPlan> plan = view_.planAllSet();
    if (!plan) {
        return;
    }
    std::string changes = ChangesText(plan->changes, view_.decimalSeparator());
    const std::string text =
        changes.empty()
            ? std::to_string(plan->kinds.size()) +
                  " groups: every register holds what was last read; writing sends the same values."
            : "These registers change on the unit:\n\n" + changes;
    questions_.ask(text, kAllCaption, {kWrite, kCancel}, [this, shown = plan->changes](int answer) {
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
        progress_.open(kAllCaption, "Writing …", [this] {
            view_.cancelAllSet();
            progress_.setText("Stopping after the group being written …");
        });
        ConfigurationView::AllSetWatch watch;
        watch.writing = [this](std::string_view title, std::size_t index, std::size_t count) {
            progress_.setText(
                title.empty() ? "Reading the unit back to verify the " + std::to_string(count) + " groups …"
                              : "Writing " + std::string(title) + " (" + std::to_string(index + 1) + " of " +
                                    std::to_string(count) + ") …");
        };
        watch.ended = [this] { progress_.close(); };
        view_.startAllSet(*now, std::move(watch));
    });
}

} // namespace kelvane::configuration
