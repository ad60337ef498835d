#pragma once
// Find Units: asks every address of a range for its firmware version, at the line's baud rate and
// optionally at the other rates of the port list, and lists the units that answer. The engine's
// polling pauses meanwhile and resumes after; the search writes nothing to any unit. A click on a
// result makes it the unit the window talks to (Comm Address and baud rate).
#include "diagnostics/unit_search.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace kelvane::shell {

class FindUnitsWindow final : public QWidget {
    Q_OBJECT
  public:
    // What the search needs of the main window.
    struct Hooks {
        std::function<diagnostics::SearchLine*()> line; // the open line, or nullptr
        std::function<bool()> idle;                     // the port is open and nothing is pending
        std::function<int()> baud;                      // the line's baud rate now
        std::function<void()> pause;                    // polling stops
        std::function<void(int baud)> resume;           // the line back at this rate, polling again
        std::function<void(int address, int baud)> choose;
    };
    explicit FindUnitsWindow(Hooks hooks, QWidget* parent = nullptr);
    ~FindUnitsWindow() override;

    // Starts a search; false (with the reason shown) when the line is not open or is busy.
    bool start(int first, int last, bool otherBauds);
    void cancel();
    bool running() const { return search_ != nullptr; }
    const std::vector<diagnostics::FoundUnit>& found() const { return found_; }
    void choose(int row);
    QString message() const;

  private:
    void tick();
    void finish();

    Hooks hooks_;
    std::unique_ptr<diagnostics::UnitSearch> search_;
    std::vector<diagnostics::FoundUnit> found_;
    int baudBefore_ = 0;
    QSpinBox* first_;
    QSpinBox* last_;
    QCheckBox* otherBauds_;
    QPushButton* start_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QTableWidget* results_;
    QLabel* message_;
    QTimer* timer_;
    QElapsedTimer clock_; // the search's time since it started
};

} // namespace kelvane::shell
