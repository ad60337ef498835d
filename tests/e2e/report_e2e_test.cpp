// The service report of the real window against the simulated controller: a setting changed through
// the window shows as changed between "as found" and "as left", a link lost while the RealTimeData
// page polled is in the alarm section, and what the session never read says so.
#include "e2e/live_window.h"
#include "recording/alarm_log.h"
#include "report/report_pdf.h"
#include "shell/windows/recording_session.h"
#include "shell/windows/service_report.h"
#include "support/pdf_tools.h"

#include <QTabWidget>
#include <QTemporaryDir>

namespace kelvane {
namespace {

class ReportE2e : public test::LiveWindowTest {
  protected:
    bool idle() { return window->engine().state.WritePending == 0; }
    // Writes the report as the dialog's Write button does; the PDF's text, or "" when it failed.
    std::string writeReport(const std::string& name, bool readFirst) {
        shell::ServiceReport::Choices c;
        c.names = {"Depot North", "Cabinet 3", "Ana Lima"};
        c.notes = "Compressor start lowered to 30 degrees.";
        c.readFirst = readFirst;
        path = dir.filePath(QString::fromStdString(name)).toStdString();
        bool done = false;
        QString error;
        window->serviceReport()->write(QString::fromStdString(path), c, [&](const QString& e) {
            done = true;
            error = e;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return test::PdfText(path);
    }
    bool logHas(const std::string& name, const std::string& state) {
        for (const recording::Event& e : window->recording()->alarmLog().events()) {
            if (e.name == name && e.state == state) {
                return true;
            }
        }
        return false;
    }
    QTemporaryDir dir;
    std::string path;
};

// The lines of the text holding a setting's key.
std::vector<std::string> Row(const std::string& text, const std::string& key) {
    return test::LinesWith(text, key + " ");
}

TEST_F(ReportE2e, ASettingChangedThroughTheWindowShowsAsFoundAndAsLeftMarkedChanged) {
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    click("Button5"); // the firmware version
    ASSERT_TRUE(waitFor([&] { return idle() && !window->form().edit("SWV").text().empty(); }));
    click("Button12"); // Read of the All group: as found
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    ASSERT_EQ(window->form().edit("Edit30").text(), "35");

    // The compressor's start temperature lowered through its group's Set.
    type("Edit30", "30");
    click("Button14");
    EXPECT_EQ(nextBox().second, "Set Compressor");
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    ASSERT_EQ(sim.command("get holding 41"), "ok holding 41 = 300");

    // The report reads the unit once more for "as left".
    const std::string text = writeReport("visit.pdf", true);
    const auto row = Row(text, "Compressor/StartTemp");
    ASSERT_EQ(row.size(), 1u) << text;
    EXPECT_NE(row[0].find(" 35 "), std::string::npos) << row[0];
    EXPECT_NE(row[0].find(" 30 "), std::string::npos) << row[0];
    EXPECT_NE(row[0].find("changed"), std::string::npos) << row[0];
    std::vector<std::string> changed;
    for (const std::string& l : test::LinesWith(text, "changed")) {
        if (l.find('/') != std::string::npos) {
            changed.push_back(l);
        }
    }
    EXPECT_EQ(changed.size(), 1u) << "only the one field changed";
    EXPECT_NE(Row(text, "InternalFan/StepRev")[0].find("3000"), std::string::npos);
    EXPECT_FALSE(test::LinesWith(text, "KV20A-SIM 1.00").empty()) << "the firmware as read";
    EXPECT_FALSE(test::LinesWith(text, "COM1 → ").empty());
    EXPECT_FALSE(test::LinesWith(text, "Ana Lima").empty());
    EXPECT_FALSE(test::LinesWith(text, "Compressor start lowered to 30 degrees.").empty());
}

TEST_F(ReportE2e, ALinkLostDuringTheSessionIsInTheAlarmSectionAndWhatWasNeverReadSaysSo) {
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
    shell::RecordingSession* session = window->recording();
    ASSERT_TRUE(waitFor([&] { return session->series().size() >= 5; }, 120000));
    EXPECT_EQ(sim.command("fault silence 8"), "ok fault silence x8");
    ASSERT_TRUE(waitFor([&] { return logHas("Link", "lost"); }));
    ASSERT_TRUE(waitFor([&] { return logHas("Link", "back"); }));
    const std::size_t after = session->series().size();
    ASSERT_TRUE(waitFor([&] { return session->series().size() >= after + 3; }, 60000));

    const std::string text = writeReport("visit.pdf", false); // no read before the report
    const auto lost = test::LinesWith(text, "Link");
    bool lostRow = false, backRow = false;
    for (const std::string& l : lost) {
        lostRow = lostRow || (l.find("link") != std::string::npos && l.find("lost") != std::string::npos);
        backRow = backRow || (l.find("link") != std::string::npos && l.find("back") != std::string::npos);
    }
    EXPECT_TRUE(lostRow) << text;
    EXPECT_TRUE(backRow);
    // The settings and the firmware were never read in this session.
    EXPECT_NE(Row(text, "InternalFan/StepRev")[0].find("not read"), std::string::npos);
    EXPECT_NE(Row(text, "Compressor/StartTemp")[0].find("not read"), std::string::npos);
    EXPECT_NE(test::LinesWith(text, "Firmware")[0].find("not read"), std::string::npos);
    // The live values were.
    const auto indoor = test::LinesWith(text, "Indoor temperature");
    ASSERT_GE(indoor.size(), 2u); // the snapshot and the session's figures
    for (const std::string& l : indoor) {
        EXPECT_EQ(l.find("not read"), std::string::npos) << l;
    }
    // The line statistics count the timeouts of the silence.
    const auto timeouts = test::LinesWith(text, "Timeouts");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts[0].find(" 0\n"), std::string::npos);

    // The first page holds the trend plot of the session.
    EXPECT_FALSE(test::LinesWith(test::PdfText(path, 1), "Trends of this session").empty());
    const test::Pixels page = test::RenderPage(path, 1, 100);
    EXPECT_GT(page.inkShare(), 0.03);
    const QColor indoorColour = report::TrendColour(2);
    EXPECT_GT(page.near(std::uint8_t(indoorColour.red()), std::uint8_t(indoorColour.green()),
                        std::uint8_t(indoorColour.blue())),
              50u);
}

// "As left" is what the unit holds when the report is made from another page than Configuration: the
// settings and the firmware are read then, the report says when, and the polling goes on after.
TEST_F(ReportE2e, AsLeftIsReadFromTheUnitWhateverPageIsOnShow) {
    openWindow();
    ASSERT_FALSE(HasFatalFailure());
    click("Button12"); // Read of the All group: as found
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    ASSERT_EQ(window->form().edit("Edit12").text(), "3000");

    window->data()->setCurrentWidget(window->widget<QWidget>("TabSheet2"));
    shell::RecordingSession* session = window->recording();
    ASSERT_TRUE(waitFor([&] { return session->series().size() >= 2; }, 120000));
    // Someone changes the unit meanwhile.
    ASSERT_EQ(sim.command("set holding 0 3700").rfind("ok", 0), 0u);

    const std::string text = writeReport("visit.pdf", true);
    const auto row = Row(text, "InternalFan/StepRev");
    ASSERT_EQ(row.size(), 1u) << text;
    EXPECT_NE(row[0].find(" 3000 "), std::string::npos) << row[0];
    EXPECT_NE(row[0].find(" 3700 "), std::string::npos) << row[0];
    EXPECT_NE(row[0].find("changed"), std::string::npos) << row[0];
    const auto firmware = test::LinesWith(text, "Firmware");
    ASSERT_EQ(firmware.size(), 1u);
    EXPECT_NE(firmware[0].find("KV20A-SIM 1.00, read at "), std::string::npos) << firmware[0];
    EXPECT_EQ(text.find("°"), std::string::npos) << "one degree sign";

    // The page on show polls again.
    const std::size_t after = session->series().size();
    EXPECT_TRUE(waitFor([&] { return session->series().size() >= after + 2; }, 60000));
}

} // namespace
} // namespace kelvane
