#pragma once
// View → Alarm Log: the session's alarm log, newest first, with a filter by kind and by text, and
// Export… to a CSV file of the entries shown.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace kelvane::shell {

class RecordingSession;
class AlarmLogModel;
class AlarmLogFilter;

class AlarmLogWindow final : public QWidget {
    Q_OBJECT
  public:
    AlarmLogWindow(RecordingSession& session, QWidget* parent);

    // The entries shown, newest first, as "time, kind, name, state" lines.
    QStringList shownLines() const;
    // Writes the entries shown to a CSV file; false with the reason.
    bool exportTo(const QString& path, QString& error) const;

  private:
    void refresh();
    void exportDialog();

    RecordingSession& session_;
    AlarmLogModel* model_ = nullptr;
    AlarmLogFilter* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* text_ = nullptr;
    QLabel* count_ = nullptr;
};

} // namespace kelvane::shell
