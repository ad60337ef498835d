#include "views/fancurve/fancurve_view.h"

#include <array>

namespace kelvane::fancurve {
namespace {

constexpr std::uint8_t kIntFanKind = 1; // DrawIntfan: holding registers 0 ... 10, channel 0
constexpr std::uint8_t kExtFanKind = 2; // DrawExtfan: holding registers 11 ... 21, channel 1
constexpr int kTopLayer = 101;
constexpr int kBottomLayer = 100;
constexpr std::size_t kResponseLength = 27;

int channelOf(std::uint8_t kind) {
    return kind == kExtFanKind ? 1 : 0;
}

// The curve inputs from the first eight registers of a fan's parameter block.
struct Curve {
    int StepRev = 0;
    int MaxRev = 0;
    int MinRev = 0;
    float StepTemp = 0;
    float MaxTemp = 0;
    float MinTemp = 0;
    float StopTemp = 0;
    float DeltTemp = 0;
};

Curve decode(std::span<const std::uint8_t> rx) {
    // Register k of the block sits in bytes 3 + 2k (high) and 4 + 2k (low).
    const auto reg = [&](std::size_t k) {
        return static_cast<std::uint16_t>((rx[3 + 2 * k] << 8) | rx[4 + 2 * k]);
    };
    const auto temp = [&](std::size_t k) {
        return static_cast<float>(static_cast<std::int16_t>(reg(k)) * 0.1);
    };
    return {reg(0), reg(1), reg(2), temp(3), temp(4), temp(5), temp(6), temp(7)};
}

// Speed over temperature: the stop/restart hysteresis loop with its two arrowheads (wings 1 C to
// either side and 50 RPM from the tip), then the regulation ramp and the step to the top speed,
// levelled off to the right end of the axis at 80 C.
std::array<std::pair<double, double>, 22> points(const Curve& c) {
    const int mid = c.MinRev / 2;
    const float stop = c.StopTemp;
    const float restart = c.StopTemp + c.DeltTemp;
    const float stepAt = c.MaxTemp + c.StepTemp;
    const int top = c.MaxRev + c.StepRev;
    const auto p = [](float x, int y) { return std::pair<double, double>{x, y}; };
    return {{
        p(stop, c.MinRev),
        p(stop, mid),
        p(stop - 1, mid + 50),
        p(stop, mid),
        p(stop + 1, mid + 50),
        p(stop, mid),
        p(stop, 0),
        p(restart, 0),
        p(restart, mid),
        p(restart, c.MinRev),
        p(restart, mid),
        p(restart - 1, mid - 50),
        p(restart, mid),
        p(restart + 1, mid - 50),
        p(restart, mid),
        p(restart, c.MinRev),
        p(stop, c.MinRev),
        p(c.MinTemp, c.MinRev),
        p(c.MaxTemp, c.MaxRev),
        p(stepAt, c.MaxRev),
        p(stepAt, top),
        p(80.0F, top),
    }};
}

} // namespace

struct FanCurveView::Impl : link::TransactionOwner {
    Impl(ui::Form& f, ui::MessageBoxes& b, link::TransactionEngine& e) : form(f), boxes(b), engine(e) {}

    ui::Form& form;
    ui::MessageBoxes& boxes;
    link::TransactionEngine& engine;

    ui::PlotChannel& channel(int index) { return form.plot("iXYPlot1").GetChannel(index); }

    void draw(std::uint8_t kind) {
        if (form.button("Button1").caption() == "Open") {
            boxes.show("ComPort Not Open!!", "Comm Error");
            return;
        }
        if (engine.state.WritePending == 1) {
            boxes.show("Systerm Busy,Please Wait", "Set Intfan!");
            return;
        }
        const int mine = channelOf(kind);
        channel(mine).Clear();
        channel(mine).SetLayer(kTopLayer);
        channel(1 - mine).SetLayer(kBottomLayer);
        engine.queueWrite(kind);
    }

    void finish() {
        engine.state.RequestDue = 1;
        engine.state.WritePending = 0;
        engine.state.WriteKind = link::kNoWriteKind;
    }

    link::Transaction transaction() override {
        const auto id = engine.state.WriteKind == kExtFanKind ? link::TransactionId::FanCurveSecondHalf
                                                              : link::TransactionId::FanCurveFirstHalf;
        link::Transaction t;
        t.request = link::BuildRead(engine.state.SlaveAddress, id);
        t.sendIntervalMs = 200;
        t.function = static_cast<std::uint8_t>(link::Function::ReadHoldingRegisters);
        t.expectedLength = kResponseLength;
        t.rule = link::CheckRule::FixedSpan;
        t.clearBytes = 20;
        return t;
    }

    void onGood() override {
        const Curve curve = decode(engine.received());
        ui::PlotChannel& ch = channel(channelOf(engine.state.WriteKind));
        ch.Clear();
        for (const auto& [x, y] : points(curve)) {
            ch.AddXY(x, y);
        }
        engine.state.RequestDue = 1;
        engine.port().purgeInput();
        engine.NoteLinkActivity();
        engine.state.LinkAliveCount = 30;
        engine.state.WritePending = 0;
        engine.state.WriteKind = link::kNoWriteKind;
    }

    // Another unit's or another function's reply ends the read as a time-out does, silently.
    void onBadHeader() override { finish(); }
    // A bad CRC keeps waiting; later bytes do not change the first 27, so the time-out ends it.
    void onBadCrc() override {}
    void onTimeout() override { finish(); }
};

FanCurveView::FanCurveView(ui::Form& form, ui::MessageBoxes& boxes, link::TransactionEngine& engine)
    : impl_(std::make_unique<Impl>(form, boxes, engine)) {}
FanCurveView::~FanCurveView() = default;
link::TransactionOwner& FanCurveView::owner() {
    return *impl_;
}
void FanCurveView::Button16Click() {
    impl_->draw(kIntFanKind);
}
void FanCurveView::Button17Click() {
    impl_->draw(kExtFanKind);
}

} // namespace kelvane::fancurve
