/*
 * Adds Save, Load and Compare of configuration files to the main window's File menu, each run
 * through file dialogs and message boxes against the window's configuration view. Save and Compare
 * may first ask the unit for a read-all; that read answers through a callback, which checks
 * through a QPointer that the window still exists before going on. Differences go to a non-modal
 * dialog that deletes itself on close and can export them as text. The last folder used is kept
 * under one key shared by all these dialogs.
 */
#include "shell/windows/config_files.h"

#include "configfiles/whole_file.h"

#include "configfiles/config_file.h"
#include "shell/main_window.h"
#include "shell/windows/file_places.h"
#include "views/configuration/configuration_view.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kelvane::shell {
namespace {

// One file filter serves save, load and compare, so the same extensions show in each.
constexpr char kFilter[] = "Kelvane configuration (*.cfg *.ini);;All files (*)";
constexpr char kFolders[] = "configfiles";
// At most this many problems are listed: with 25 problems the text holds 20 lines and then "… and
// 5 more".
constexpr int kProblemsShown = 20;

// The folder of the last configuration file, kept in the tool's own preferences.
QString LastFolder() {
    return StartFolder(kFolders);
}
void RememberFolder(const QString& path) {
    // Qualified, since unqualified lookup from here would find only this one-argument overload.
    shell::RememberFolder(kFolders, path);
}

QString ProblemsText(const std::vector<configfiles::Problem>& problems) {
    QStringList lines;
    for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) {
        lines << QString::fromStdString(configfiles::Describe(problems[i]));
    }
    if (problems.size() > kProblemsShown) {
        lines << QString("… and %1 more").arg(problems.size() - kProblemsShown);
    }
    return lines.join('\n');
}

// Asks for a path and saves what the fields hold now; cancelling the dialog saves nothing, and a
// failed save shows its reason.
void SaveFields(TForm1& window) {
    const QString path =
        QFileDialog::getSaveFileName(&window, "Save Configuration", LastFolder() + "/unit.cfg", kFilter);
    if (path.isEmpty()) {
        return;
    }
    RememberFolder(path);
    std::string error;
    if (!configfiles::Save(path.toStdString(), window.configuration().fieldsAsSettings(), error)) {
        QMessageBox::warning(&window, "Save Configuration",
                             NotSavedText(path, QString::fromStdString(error)));
    }
}

void Save(TForm1& window) {
    // Fields that a read-all of the unit has filled since the port opened are saved without
    // asking.
    if (window.configuration().fieldsReadFromUnit()) {
        SaveFields(window);
        return;
    }
    QMessageBox ask(QMessageBox::Warning, "Save Configuration",
                    "The fields were not filled by a read-all of this unit since the port was opened.",
                    QMessageBox::NoButton, &window);
    ask.setInformativeText("Read the unit first, or save what the fields hold now?");
    QPushButton* read = ask.addButton("Read First", QMessageBox::AcceptRole);
    QPushButton* anyway = ask.addButton("Save Fields", QMessageBox::DestructiveRole);
    ask.addButton(QMessageBox::Cancel);
    // Read First is the default button; Cancel leaves both tests below false, so nothing happens.
    ask.setDefaultButton(read);
    ask.exec();
    if (ask.clickedButton() == anyway) {
        SaveFields(window);
    } else if (ask.clickedButton() == read) {
        QPointer<TForm1> w(&window);
        // The read answers later through this callback; the QPointer becomes null if the window is
        // destroyed first, and the callback then does nothing. An answer leads on to the save
        // dialog, no answer to a warning.
        window.configuration().readUnit(true, [w](const std::optional<configfiles::Settings>& unit) {
            if (!w) {
                return;
            }
            if (unit) {
                SaveFields(*w);
            } else {
                QMessageBox::warning(w, "Save Configuration",
                                     "The unit did not answer the read-all; nothing saved.");
            }
        });
    }
}

void Load(TForm1& window) {
    const QString path = QFileDialog::getOpenFileName(&window, "Load Configuration", LastFolder(), kFilter);
    if (path.isEmpty()) {
        return;
    }
    RememberFolder(path);
    // An empty problem list means the file went into the fields; otherwise the box lists the
    // problems, at most kProblemsShown of them.
    const auto problems = window.configuration().loadIntoFields(path.toStdString());
    if (!problems.empty()) {
        QMessageBox box(QMessageBox::Warning, "Load Configuration",
                        QFileInfo(path).fileName() + " was not loaded; no field changed.", QMessageBox::Ok,
                        &window);
        box.setInformativeText(ProblemsText(problems));
        box.exec();
    }
}

} // namespace

// The differences in a table of their own, exportable as text.
void ShowDifferences(TForm1& window, const QString& title,
                     const std::vector<configfiles::Difference>& differences, CompareWith other) {
    auto* dialog = new QDialog(&window);
    // The dialog is shown non-modal and deletes itself when closed, so no caller keeps it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* table = new QTableWidget(static_cast<int>(differences.size()), 4, dialog);
    // The second side is what the file was held against: the window's fields, or the unit as read.
    table->setHorizontalHeaderLabels(
        {"Group", "Field", "File", other == CompareWith::Fields ? "Fields" : "Unit"});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < static_cast<int>(differences.size()); ++row) {
        const configfiles::Difference& d = differences[static_cast<std::size_t>(row)];
        // The fourth cell is always unitValue, whichever side the header names.
        const std::string cells[] = {d.group, d.field, d.fileValue, d.unitValue};
        for (int col = 0; col < 4; ++col) {
            table->setItem(row, col, new QTableWidgetItem(QString::fromStdString(cells[col])));
        }
    }
    table->horizontalHeader()->setStretchLastSection(true);
    table->resizeColumnsToContents();
    layout->addWidget(table);
    // With no differences the table is hidden and the label shows the text DifferencesText gives
    // for the empty list instead of the title.
    if (differences.empty()) {
        table->hide();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QPushButton* exportButton = buttons->addButton("Export…", QDialogButtonBox::ActionRole);
    // The text is built once and captured by value in the export handler, so export still works
    // after the differences vector is gone.
    const std::string text = configfiles::DifferencesText(differences);
    layout->insertWidget(
        0, new QLabel(QString::fromStdString(differences.empty() ? text : title.toStdString()), dialog));
    // The Close button emits rejected; closing then deletes the dialog through WA_DeleteOnClose.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    QObject::connect(exportButton, &QPushButton::clicked, dialog, [dialog, text] {
        const QString path = QFileDialog::getSaveFileName(dialog, "Export Differences",
                                                          LastFolder() + "/differences.txt", "Text (*.txt)");
        if (path.isEmpty()) {
            return;
        }
        std::string error;
        if (!configfiles::WriteWhole(path.toStdString(), QByteArray::fromStdString(text), error)) {
            QMessageBox::warning(dialog, "Export Differences",
                                 NotSavedText(path, QString::fromStdString(error)));
        }
    });
    layout->addWidget(buttons);
    dialog->resize(560, 420);
    dialog->show();
}

namespace {

void Compare(TForm1& window) {
    QMessageBox ask(QMessageBox::Question, "Compare",
                    "Compare a configuration file with:", QMessageBox::NoButton, &window);
    QPushButton* fields = ask.addButton("The Fields", QMessageBox::AcceptRole);
    QPushButton* unit = ask.addButton("The Unit (Read All)", QMessageBox::AcceptRole);
    ask.addButton(QMessageBox::Cancel);
    ask.exec();
    // Cancel or closing the box gives neither choice, and the compare stops before any file
    // dialog.
    if (ask.clickedButton() != fields && ask.clickedButton() != unit) {
        return;
    }
    const QString path = QFileDialog::getOpenFileName(&window, "Compare", LastFolder(), kFilter);
    if (path.isEmpty()) {
        return;
    }
    RememberFolder(path);
    // No settings means the file could not be read as a configuration; its problems are listed
    // instead.
    const configfiles::Loaded loaded = configfiles::Load(path.toStdString());
    if (!loaded.settings) {
        QMessageBox box(QMessageBox::Warning, "Compare", QFileInfo(path).fileName() + " cannot be compared.",
                        QMessageBox::Ok, &window);
        box.setInformativeText(ProblemsText(loaded.problems));
        box.exec();
        return;
    }
    const QString name = QFileInfo(path).fileName();
    // Against the fields the comparison runs at once; against the unit it waits for a read-all.
    if (ask.clickedButton() == fields) {
        ShowDifferences(window, name + " against the fields",
                        configfiles::Compare(*loaded.settings, window.configuration().fieldsAsSettings()),
                        CompareWith::Fields);
        return;
    }
    QPointer<TForm1> w(&window);
    // The settings are copied so the callback still holds them after this function returns and
    // loaded is gone.
    const configfiles::Settings file = *loaded.settings;
    // As in Save, the callback returns early if the window was destroyed while the unit was being
    // read.
    window.configuration().readUnit(false, [w, file, name](const std::optional<configfiles::Settings>& read) {
        if (!w) {
            return;
        }
        if (!read) {
            QMessageBox::warning(w, "Compare", "The unit did not answer the read-all.");
            return;
        }
        ShowDifferences(*w, name + " against the unit", configfiles::Compare(file, *read), CompareWith::Unit);
    });
}

} // namespace

void AddConfigurationFileActions(TForm1& window) {
    struct Item {
        const char* text;
        QKeySequence keys;
        void (*run)(TForm1&);
    };
    const Item items[] = {
        {"&Save Configuration…", QKeySequence(Qt::CTRL | Qt::Key_S), &Save},
        {"&Load Configuration…", QKeySequence(Qt::CTRL | Qt::Key_O), &Load},
        {"&Compare…", QKeySequence(Qt::CTRL | Qt::Key_D), &Compare},
    };
    for (const Item& item : items) {
        auto* action = new QAction(QString::fromUtf8(item.text), &window);
        // Object names drop the mnemonic ampersand and the ellipsis, so "&Save Configuration…"
        // becomes "Save Configuration".
        action->setObjectName(
            QString::fromUtf8(item.text).remove(QLatin1Char('&')).remove(QStringLiteral("…")));
        action->setShortcut(item.keys);
        // The window is captured by reference; it owns the action, so it outlives the handler.
        QObject::connect(action, &QAction::triggered, &window, [&window, run = item.run] { run(window); });
        window.addFileAction(action); // above Quit, and on the window so the keys work in --classic too
    }
}

} // namespace kelvane::shell
