#pragma once
// Operator message boxes: no owner window, a text, a caption and OK. A box does not hold up the
// handler that opens it: show() returns at once and the rest of the handler runs when the box is
// closed, so every timer (the one whose handler opened the box included) keeps ticking meanwhile.
// Without an owner, a box blocks no other window.
#include "views/common/ui.h"

#include <QList>
#include <QPointer>

class QDialog;
class QLabel;
class QMessageBox;
class QWidget;

namespace kelvane::shell {

class QtMessageBoxes final : public ui::MessageBoxes {
  public:
    QtMessageBoxes() = default;
    QtMessageBoxes(const QtMessageBoxes&) = delete;
    QtMessageBoxes& operator=(const QtMessageBoxes&) = delete;
    ~QtMessageBoxes() override; // boxes still open go with it, without running what follows them

    void show(const std::string& text, const std::string& caption, std::function<void()> then = {}) override;
    void showWithDetail(const std::string& text, const std::string& caption,
                        const std::string& detail) override;
    void showExplained(const std::string& text, const std::string& caption,
                       const std::string& explanation) override;
    // Stop icon, titled with the application's title (the executable's name).
    void showError(const std::string& message) override;

    // The boxes open now, oldest first.
    QList<QMessageBox*> openBoxes() const;

  private:
    void open(QMessageBox* box, std::function<void()> then);
    QList<QPointer<QMessageBox>> boxes_;
};

// Questions as message boxes with the given buttons, over `owner` and modal to it, so the page
// does not change under the question; the answer runs like the rest of a handler.
class QtQuestions final : public ui::Questions {
  public:
    explicit QtQuestions(QWidget* owner, ui::MessageBoxes& errors) : owner_(owner), errors_(errors) {}
    void ask(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
             std::function<void(int)> then) override;

  private:
    QWidget* owner_;
    ui::MessageBoxes& errors_;
};

// A progress box over `owner` with a busy bar, a line of text and Cancel; Cancel does not close it.
class QtProgress final : public ui::Progress {
  public:
    explicit QtProgress(QWidget* owner) : owner_(owner) {}
    ~QtProgress() override;
    void open(const std::string& caption, const std::string& text, std::function<void()> cancel) override;
    void setText(const std::string& text) override;
    void close() override;

  private:
    QWidget* owner_;
    QPointer<QDialog> dialog_;
    QPointer<QLabel> label_;
};

} // namespace kelvane::shell
