#pragma once
// The configuration view: the Set and Read buttons with their checks, and the engine owner that
// carries out the parameter writes, the read-all and the firmware-version read.
#include "configfiles/config_file.h"
#include "link/engine.h"
#include "views/common/ui.h"
#include "views/configuration/known_fields.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvane::configuration {

class ConfigurationView {
  public:
    ConfigurationView(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine);
    ~ConfigurationView();

    link::TransactionOwner& owner();

    // The decimal separator of typed and shown values; the user's locale's unless set.
    void setDecimalSeparator(char separator);

    void SetClick();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    // Set of the All group: every group's checks first (nothing is sent when one fails), then
    // every group's write in the order of the write kinds without the per-group boxes, then a
    // read-all that verifies them; one box at the end. The Compressor Model group takes part only
    // while its Set button is shown.
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();
    void Button22Click();
    void Button23Click();

    // Configuration files (File menu).
    // The page's fields as settings: numbers with '.' as the separator, lists by item text, the
    // address this side uses and the firmware text shown.
    configfiles::Settings fieldsAsSettings();
    // Whether the fields hold what a read-all of the unit on the open line gave, untouched since.
    bool fieldsReadFromUnit();
    // Checks the file as the groups' Sets would; when it passes, fills the fields (nothing is
    // sent). Otherwise every problem and no field changed.
    std::vector<configfiles::Problem> loadIntoFields(const std::string& path);
    // A read-all with the guards of the All group's Read. With `intoFields` it is that Read (the
    // page cleared, then filled); without, the page is left alone. `done` gets the unit's settings,
    // or nothing when the read failed. False when the guards refused (their box is shown).
    using ReadDone = std::function<void(const std::optional<configfiles::Settings>&)>;
    bool readUnit(bool intoFields, ReadDone done);
    // The Read of the All group keeping what the technician typed since the last read or load
    // (typedFields()): those fields keep their text and stay typed, the others show the unit's
    // values. Otherwise as readUnit(true, done).
    bool readKeepingTyped(ReadDone done);
    // The registers whose fields the technician typed into since they were last read or loaded, in
    // the order of the groups.
    std::vector<std::uint16_t> typedFields() const;

    // What the framed window checks before it writes (the buttons above do not ask).
    // The guards of a Set (port open, nothing pending) for a write kind, or for the All Set with
    // kAllSetKind; false after their box.
    static constexpr std::uint8_t kAllSetKind = 0xFF;
    bool guardsPass(std::uint8_t kind);
    // The technician typed into or chose in the control (a field of the page, by component name).
    void fieldTyped(std::string_view control);
    // The registers of the kind's group whose fields still hold placeholders (see KnownFields).
    std::vector<std::uint16_t> placeholders(std::uint8_t kind) const;
    // The kinds an All Set writes now, in order.
    std::vector<std::uint8_t> allSetKinds() const;
    // The All Set's guards and checks without sending anything: the groups it writes and what that
    // changes on the unit. Nothing after a refusal (its box is shown).
    struct AllSetPlan {
        std::vector<std::uint8_t> kinds;
        std::vector<GroupChanges> changes;
    };
    std::optional<AllSetPlan> planAllSet();
    // Writes a plan's groups as the All Set does, telling `watch` which group goes out (an empty
    // title: the verifying read) and when the whole has ended (before its last box).
    struct AllSetWatch {
        std::function<void(std::string_view title, std::size_t index, std::size_t count)> writing;
        std::function<void()> ended;
    };
    void startAllSet(const AllSetPlan& plan, AllSetWatch watch);
    // Stops an All Set after the group in flight; the box says which groups were written.
    void cancelAllSet();
    char decimalSeparator() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane::configuration
