#pragma once
// The framed window's Set buttons: nothing that the technician has not seen goes to the unit.
// A Set whose group has fields not read from this unit since the port was opened (nor loaded from a
// file or typed) asks first ("Read First", "Write Anyway", "Cancel"); Set of the All group asks the
// same for every group, then shows every register it would change and writes only after "Write",
// with a progress box that names the group going out and whose Cancel stops after it. Read First
// keeps what the technician typed and says which fields it kept. Fields are named as the page
// labels them. The window without the frame calls the view's buttons directly.
//
//   SafeWrites safe(view, questions, progress, boxes, label);
//   safe.setClick(0, [&] { view.SetClick(); });   // Internal Fan's Set
//   safe.allSetClick();                           // the All group's Set
#include "views/common/ui.h"
#include "views/configuration/configuration_view.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvane::configuration {

inline constexpr const char* kReadFirst = "Read First";
inline constexpr const char* kWriteAnyway = "Write Anyway";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kWrite = "Write";

class SafeWrites {
  public:
    // What the page calls a field ("Extfan1", "PlusNo."); the register's field name when not given.
    using FieldLabel = std::function<std::string(const device::RegisterRow&)>;
    SafeWrites(ConfigurationView& view, ui::Questions& questions, ui::Progress& progress,
               ui::MessageBoxes& boxes, FieldLabel label = {});

    // The Set of one group (write kind 0 ... 13, 16); `set` is the view's own button.
    void setClick(std::uint8_t kind, std::function<void()> set);
    // The Set of the All group.
    void allSetClick();

    // The question texts, for the window and its tests.
    std::string placeholdersText(std::uint8_t kind) const;
    std::string allPlaceholdersText() const;
    // What Read First says of the typed fields it kept (`answered`: the unit's values came).
    std::string keptText(const std::vector<std::uint16_t>& regs, bool answered) const;

  private:
    void confirmAllSet();
    void readFirst();
    // The fields' labels, in the order given.
    std::string fieldList(const std::vector<std::uint16_t>& regs) const;

    ConfigurationView& view_;
    ui::Questions& questions_;
    ui::Progress& progress_;
    ui::MessageBoxes& boxes_;
    FieldLabel label_;
};

} // namespace kelvane::configuration
