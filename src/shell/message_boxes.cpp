#include "shell/message_boxes.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace kelvane::shell {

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
    if (!detail.empty()) {
        box->setDetailedText(QString::fromStdString(detail));
    }
    open(box, {});
}

void QtMessageBoxes::showError(const std::string& message) {
    open(new QMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(),
                         QString::fromStdString(message), QMessageBox::Ok),
         {});
}

void QtMessageBoxes::open(QMessageBox* box, std::function<void()> then) {
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal); // modal to its owner, and it has none
    boxes_.append(box);
    QObject::connect(box, &QMessageBox::finished, box, [this, box, then = std::move(then)](int) {
        boxes_.removeAll(box);
        if (then) {
            // The rest of the handler that opened the box; it can fail like the handler itself.
            ui::Guarded(*this, then);
        }
    });
    box->open();
}

QList<QMessageBox*> QtMessageBoxes::openBoxes() const {
    QList<QMessageBox*> out;
    for (const QPointer<QMessageBox>& b : boxes_) {
        if (b) {
            out.append(b);
        }
    }
    return out;
}

} // namespace kelvane::shell
