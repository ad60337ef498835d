/*
 * Qt implementations of the shell's message box, question and progress interfaces, none of which
 * blocks the caller: each box or dialog is opened and control returns at once. QtMessageBoxes
 * keeps a list of the boxes it has open, and when a box finishes it takes the box off that list
 * before running the continuation given with it. QtQuestions reports which of the given buttons
 * was clicked, by position, to its callback. QtProgress keeps at most one busy dialog: each open()
 * replaces the previous one, and close() removes it.
 */
#include "shell/message_boxes.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvane::shell {

// Disconnecting before the delete keeps the finished handler, which edits boxes_ and runs the
// continuation, out of this teardown. Boxes that have already deleted themselves are null in their
// QPointer and are skipped.
QtMessageBoxes::~QtMessageBoxes() {
    for (const QPointer<QMessageBox>& b : boxes_) {
        if (b) {
            QObject::disconnect(b, nullptr, nullptr, nullptr);
            delete b.data();
        }
    }
}

void QtMessageBoxes::show(const std::string& text, const std::string& caption, std::function<void()> then) {
    open(new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                         QMessageBox::Ok),
         std::move(then));
}

void QtMessageBoxes::showWithDetail(const std::string& text, const std::string& caption,
                                    const std::string& detail) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(caption),
                                QString::fromStdString(text), QMessageBox::Ok);
    // A QMessageBox shows its details button only when detailed text is set, so an empty detail
    // gives a plain OK box.
    if (!detail.empty()) {
        box->setDetailedText(QString::fromStdString(detail));
    }
    open(box, {});
}

void QtMessageBoxes::showExplained(const std::string& text, const std::string& caption,
                                   const std::string& explanation) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(caption),
                                QString::fromStdString(text), QMessageBox::Ok);
    box->setInformativeText(QString::fromStdString(explanation));
    open(box, {});
}

void QtMessageBoxes::showError(const std::string& message) {
    open(new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(),
                         QString::fromStdString(message), QMessageBox::Ok),
         {});
}

void QtMessageBoxes::open(QMessageBox* box, std::function<void()> then) {
    // Delete-on-close lets the box free itself once it has finished. Because boxes_ holds
    // QPointers, its entry turns null rather than dangling.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal); // modal to its owner, and it has none
    boxes_.append(box);
    // The box is the connection's context, so the handler goes away with the box. The handler
    // removes the box from boxes_ before the continuation runs, so openBoxes() no longer lists it
    // by then. The result code is not used.
    QObject::connect(box, &QMessageBox::finished, box, [this, box, then = std::move(then)](int) {
        boxes_.removeAll(box);
        if (then) {
            // The rest of the handler that opened the box; it can fail like the handler itself.
            ui::Guarded(*this, then);
        }
    });
    box->open();
}

// Boxes that have already deleted themselves are null in boxes_ and are left out.
QList<QMessageBox*> QtMessageBoxes::openBoxes() const {
    QList<QMessageBox*> out;
    for (const QPointer<QMessageBox>& b : boxes_) {
        if (b) {
            out.append(b);
        }
    }
    return out;
}

void QtQuestions::ask(const std::string& text, const std::string& caption,
                      const std::vector<std::string>& buttons, std::function<void(int)> then) {
    // With owner_ as parent, the box is window-modal over that widget only. It is deleted on close
    // or together with its owner.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(caption),
                                QString::fromStdString(text), QMessageBox::NoButton, owner_);
    box->setObjectName(QStringLiteral("Question"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QList<QAbstractButton*> added;
    for (const std::string& b : buttons) {
        const QString label = QString::fromStdString(b);
        // A button labelled exactly Cancel gets the reject role, so Escape picks it. Of the other
        // buttons, the first accepts and the rest are actions. For example, {"Save", "Discard",
        // "Cancel"} get Accept, Action and Reject.
        const QMessageBox::ButtonRole role = label == QLatin1String("Cancel") ? QMessageBox::RejectRole
                                             : added.isEmpty()                ? QMessageBox::AcceptRole
                                                                              : QMessageBox::ActionRole;
        added.append(box->addButton(label, role));
    }
    // The first listed button becomes the default, so Enter picks it. If that first button is
    // Cancel, Cancel is the default.
    if (!added.isEmpty()) {
        box->setDefaultButton(qobject_cast<QPushButton*>(added.front()));
    }
    QObject::connect(box, &QMessageBox::finished, box, [this, box, added, then = std::move(then)](int) {
        // The answer is the clicked button's position in the given list, e.g. 2 for Cancel in the
        // example above. It is -1 when the clicked button is none of those added.
        const int answer = static_cast<int>(added.indexOf(box->clickedButton()));
        if (then) {
            // The callback runs inside ui::Guarded with the MessageBoxes passed at construction,
            // in the same way a QtMessageBoxes continuation runs with its own object.
            ui::Guarded(errors_, [&] { then(answer); });
        }
    });
    box->open();
}

QtProgress::~QtProgress() {
    // When the dialog has already gone, dialog_ is null, and deleting null does nothing.
    delete dialog_.data();
}

void QtProgress::open(const std::string& caption, const std::string& text, std::function<void()> cancel) {
    // Only one progress dialog is kept: any dialog already open is hidden and scheduled for
    // deletion before the new one is built.
    close();
    auto* dialog = new QDialog(owner_);
    dialog->setObjectName(QStringLiteral("Progress"));
    dialog->setWindowTitle(QString::fromStdString(caption));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(QString::fromStdString(text), dialog);
    label->setObjectName(QStringLiteral("ProgressText"));
    label->setMinimumWidth(360);
    auto* bar = new QProgressBar(dialog);
    bar->setRange(0, 0); // busy: the groups take what the unit takes
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(buttons);
    QPushButton* cancelButton = buttons->button(QDialogButtonBox::Cancel);
    // The button disables itself before calling cancel, so cancel is requested only once. The
    // dialog stays open, because nothing connects the button box's rejection to the dialog.
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [cancelButton, cancel = std::move(cancel)] {
        cancelButton->setEnabled(false);
        if (cancel) {
            cancel();
        }
    });
    // Escape and the title bar's close ask to cancel too; the box stays until the work has ended.
    QObject::connect(dialog, &QDialog::rejected, dialog, [dialog, cancelButton] {
        // By the time rejected is emitted, reject() has already hidden the dialog. The first
        // rejection clicks Cancel and later ones find it disabled; in both cases show() brings the
        // dialog back.
        if (cancelButton->isEnabled()) {
            cancelButton->click();
        }
        dialog->show();
    });
    // Delete-on-close is switched off again, so a rejection only hides the dialog and the show()
    // above can bring it back. Deletion is left to close() and the destructor.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog_ = dialog;
    label_ = label;
    dialog->show();
}

void QtProgress::setText(const std::string& text) {
    if (label_) {
        label_->setText(QString::fromStdString(text));
    }
}

void QtProgress::close() {
    // deleteLater defers destruction to the event loop. label_ is a QPointer and turns null only
    // once the dialog deletes its child label, so a setText before then writes into the hidden
    // label.
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
}

} // namespace kelvane::shell
