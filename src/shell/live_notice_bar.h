#pragma once
// The bar across the pages with live values (RealTimeData, FactoryData) while their values are not
// current, and the veil that dims their instruments meanwhile, so nobody reads a zero or a stale
// value as a measurement. It hears the completed cycles and the link's changes beside whoever else
// listens to the real-time view (`next`), and passes everything on unchanged.
#include "views/realtime/live_notice.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QLabel;
class QTimer;
class QWidget;

namespace kelvane::shell {

class LiveNoticeBar final : public QObject, public realtime::RealTimeObserver {
  public:
    // A page with live values, and where its bar lies: across a band of the page that holds only
    // displays, so that no control goes under it.
    struct Placement {
        QWidget* page;
        int barTop;
    };
    // `line`: the line's state now.
    LiveNoticeBar(std::vector<Placement> pages, std::function<realtime::LineState()> line, QObject* parent);

    void setNext(realtime::RealTimeObserver* next) { next_ = next; }
    // Brings the bars and veils up to date with the line.
    void refresh();
    // The bar's text; empty while the values are current.
    QString text() const;

    void cycleCompleted(const device::CycleReading& reading) override;
    void linkChanged(bool alive) override;
    void pollingPaused(const std::string& page) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Page {
        QPointer<QWidget> page;
        QPointer<QLabel> bar;
        QPointer<QWidget> veil;
        int barTop = 0;
    };
    void place(Page& p);

    std::vector<Page> pages_;
    std::function<realtime::LineState()> line_;
    realtime::LiveNotice notice_;
    realtime::RealTimeObserver* next_ = nullptr;
    QString shown_;
    bool dimmed_ = false;
    QElapsedTimer resumed_; // since a page with live values last came to the front
    bool alarm_ = false;
    bool wasOpen_ = false;
    QTimer* timer_ = nullptr;
};

} // namespace kelvane::shell
