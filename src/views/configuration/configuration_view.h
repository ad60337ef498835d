#pragma once
// The configuration view: the Set and Read buttons with their checks, and the engine owner that
// carries out the parameter writes, the read-all and the firmware-version read.
#include "configfiles/config_file.h"
#include "link/engine.h"
#include "views/common/ui.h"

#include <functional>
#include <memory>
#include <optional>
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

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane::configuration
