// The kelvane-trends module's one exported symbol: the program looks it up by name and makes its
// trends window through it (see trends_view.h).
#include "shell/windows/trends.h"

#include <QtGlobal>

#include <type_traits>

extern "C" Q_DECL_EXPORT kelvane::shell::TrendsView* KELVANE_TRENDS_ENTRY(kelvane::shell::TrendsData* data,
                                                                          QWidget* parent) {
    return new kelvane::shell::TrendsWindow(*data, parent);
}

static_assert(std::is_same_v<decltype(&KELVANE_TRENDS_ENTRY), kelvane::shell::TrendsEntry>,
              "the entry point has the type that the program resolves");
