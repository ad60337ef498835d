#pragma once
// The line monitor: every frame both ways as the tap recorded it, with its time, direction, bytes,
// what it is and its outcome. Filters by outcome and kind, pause, clear, save as text or CSV. The
// list is a view over the tap's ring (the last 100 000 frames), so it never grows beyond it. It opens
// at the newest frame and follows new traffic while it is scrolled to the end.
#include "diagnostics/frame_ring.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;
class QTimer;

namespace kelvane::diagnostics {
class LineTap;
} // namespace kelvane::diagnostics

namespace kelvane::shell {

// The frames of the ring that pass the filter, by sequence number; refresh() takes in what is new and
// lets go of what the ring has dropped.
class FrameTableModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Time, Direction, Outcome, What, Bytes, ColumnCount };
    explicit FrameTableModel(diagnostics::LineTap& tap, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void refresh();
    // -1 for any.
    void setFilter(int outcome, int kind);
    // Rows from now on only.
    void clear();
    // The frame of that row while the ring holds it.
    std::optional<diagnostics::LineFrame> frameAt(int row) const;

  private:
    bool passes(const diagnostics::LineFrame& f) const;
    void rebuild();

    diagnostics::LineTap& tap_;
    std::vector<std::uint64_t> rows_;
    std::uint64_t scanned_ = 0;  // next sequence number to look at
    std::uint64_t baseline_ = 0; // frames before it were cleared away
    int outcome_ = -1;
    int kind_ = -1;
};

class LineMonitor final : public QWidget {
    Q_OBJECT
  public:
    explicit LineMonitor(diagnostics::LineTap& tap, QWidget* parent = nullptr);

    FrameTableModel& model() { return *model_; }
    void setPaused(bool paused);
    // Writes the rows shown, as text or as CSV; false with a message when the file cannot be written.
    bool save(const QString& path, bool csv, QString* error = nullptr);

  private:
    void refresh();
    void saveAs(bool csv);

    FrameTableModel* model_;
    QTableView* table_;
    QComboBox* outcome_;
    QComboBox* kind_;
    QCheckBox* pause_;
    QLabel* count_;
    QTimer* timer_;
    bool follow_ = true; // scrolled to the newest frame
};

} // namespace kelvane::shell
