#pragma once
// Loading the trends window's module, kelvane-trends (see trends_view.h), the first time the trends
// are shown. It is looked for only relative to the program's own folder, never in the current
// folder or along a path that the environment sets:
//
//   TrendsFactory trends = TrendsModule(TrendsModuleFiles()); // what the session uses
//   QString error;
//   if (TrendsView* view = trends(session, &window, error)) { ... } else { "Trends are not available: " +
//   error }
#include "shell/windows/trends_view.h"

#include <QStringList>

namespace kelvane::shell {

// Where the module may be, in this order: beside the program (the build folder, and the installed
// layout on Windows), then in the installed layout's private library folder.
QStringList TrendsModuleFiles();

// A factory that, at its first use, loads the first of `files` that exists and keeps it loaded for
// the rest of the process; it fails with the loader's reason, or says that none of them exists.
TrendsFactory TrendsModule(QStringList files);

} // namespace kelvane::shell
