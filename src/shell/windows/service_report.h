#pragma once
// File → Service Report…: the dialog that asks for the site, the unit's name, the technician, the
// notes, the trends to show (this session or a recording) and the paper, and writes the report of
// this session as PDF, text or Markdown.
//
//   auto report = std::make_unique<ServiceReport>(window, watch); // adds the File menu item
//   report->write("/tmp/visit.pdf", choices, [](const QString& error) { ... });  // what the dialog does
//
// With the port open, the unit's settings and firmware are read once more before the report is
// written, whatever page is on show, so that "as left" is what the unit holds; the writing waits
// until those reads have ended. Notes the report refuses and a file that cannot be written are
// refused before anything is read.
#include "report/read_watch.h"
#include "report/report_pdf.h"
#include "report/visit_names.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace kelvane::shell {

class TForm1;

class ServiceReport final : public QObject {
    Q_OBJECT
  public:
    ServiceReport(TForm1& window, report::ReadWatch& watch);

    struct Choices {
        report::VisitNames names;
        std::string notes;
        QString recording; // a recording's data file for the trends; empty: this session
        report::Paper paper = report::Paper::A4;
        bool readFirst = true; // read the unit's settings and firmware before writing, when the port is open
    };

    // The choices the dialog starts with: the names remembered for the unit on the line.
    Choices remembered() const;
    // Writes the report into `path` (its kind by its name); `done` gets an empty text or why not.
    // The names are remembered for the unit's address.
    void write(const QString& path, const Choices& choices, std::function<void(const QString& error)> done);

    void showDialog();

  private:
    int unitAddress() const;
    void writeNow(const QString& path, const Choices& choices,
                  const std::function<void(const QString&)>& done);

    TForm1& window_;
    report::ReadWatch& watch_;
    QPointer<QWidget> dialog_;
    bool writing_ = false;
};

} // namespace kelvane::shell
