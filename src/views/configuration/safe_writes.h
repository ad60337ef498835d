#pragma once
// The framed window's Set buttons: nothing that the technician has not seen goes to the unit.
// A Set whose group still holds placeholders asks first ("Read First", "Write Anyway", "Cancel");
// Set of the All group asks the same for every group, then shows every register it would change
// and writes only after "Write", with a progress box that names the group going out and whose
// Cancel stops after it. The window without the frame calls the view's buttons directly.
//
//   SafeWrites safe(view, questions, progress);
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
    SafeWrites(ConfigurationView& view, ui::Questions& questions, ui::Progress& progress);

    // The Set of one group (write kind 0 ... 13, 16); `set` is the view's own button.
    void setClick(std::uint8_t kind, std::function<void()> set);
    // The Set of the All group.
    void allSetClick();

    // The question texts, for the window and its tests.
    std::string placeholdersText(std::uint8_t kind) const;
    std::string allPlaceholdersText() const;

  private:
    void confirmAllSet();
    void readFirst();

    ConfigurationView& view_;
    ui::Questions& questions_;
    ui::Progress& progress_;
};

} // namespace kelvane::configuration
