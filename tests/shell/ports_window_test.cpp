// The Ports window's network lines: saved to their alias files, shown again for a change, replaced
// only after the question, refused with the reason when the fields do not make a line. Its list of
// every COM name in the ports folder, with where each leads and whether it opens.
#include "link/pty_line.h"
#include "link/serial_port.h"
#include "shell/windows/ports.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

namespace kelvane::shell {
namespace {

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PortsWindowLines : public ::testing::Test {
  protected:
    void fill(int com, const char* kind, const QString& host, int port) {
        auto* coms = window.findChild<QComboBox*>("NetworkCom");
        coms->setCurrentIndex(coms->findText(QStringLiteral("COM%1").arg(com)));
        auto* kinds = window.findChild<QComboBox*>("NetworkKind");
        kinds->setCurrentIndex(kinds->findText(QString::fromLatin1(kind), Qt::MatchStartsWith));
        window.findChild<QLineEdit*>("NetworkHost")->setText(host);
        window.findChild<QSpinBox*>("NetworkPort")->setValue(port);
    }
    QTableWidget* lines() { return window.findChild<QTableWidget*>("NetworkLines"); }

    test::AliasFolder aliases;
    QStringList questions;
    bool answer = false;
    QStringList warnings;
    PortsWindow window{nullptr,
                       [this](const QString& q) {
                           questions << q;
                           return answer;
                       },
                       [this](const QString& w) { warnings << w; }};
};

TEST_F(PortsWindowLines, SaveShowAndReplaceANetworkLine) {
    fill(5, "modbus-tcp", QStringLiteral(" 10.0.0.21 "), 502);
    window.saveNetworkLine();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(Contents(aliases.folder() / "COM5"), "modbus-tcp://10.0.0.21:502\n");
    EXPECT_EQ(link::ResolveDeviceName("COM5"), "modbus-tcp://10.0.0.21:502")
        << "the tool opens what was saved";
    ASSERT_EQ(lines()->rowCount(), 1);
    EXPECT_EQ(lines()->item(0, 0)->text(), "COM5");
    EXPECT_EQ(lines()->item(0, 1)->text(), "modbus-tcp://10.0.0.21:502");

    // a row picked fills the fields for a change
    fill(1, "rtu-tcp", QString(), 1);
    lines()->setCurrentCell(0, 1);
    EXPECT_EQ(window.findChild<QComboBox*>("NetworkCom")->currentText(), "COM5");
    EXPECT_TRUE(window.findChild<QComboBox*>("NetworkKind")->currentText().startsWith("modbus-tcp"));
    EXPECT_EQ(window.findChild<QLineEdit*>("NetworkHost")->text(), "10.0.0.21");
    EXPECT_EQ(window.findChild<QSpinBox*>("NetworkPort")->value(), 502);

    window.findChild<QSpinBox*>("NetworkPort")->setValue(1502);
    window.saveNetworkLine(); // answered no
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("modbus-tcp://10.0.0.21:502")) << questions[0].toStdString();
    EXPECT_EQ(Contents(aliases.folder() / "COM5"), "modbus-tcp://10.0.0.21:502\n");
    answer = true;
    window.saveNetworkLine();
    EXPECT_EQ(Contents(aliases.folder() / "COM5"), "modbus-tcp://10.0.0.21:1502\n");

    window.removeNetworkLine();
    EXPECT_FALSE(std::filesystem::exists(aliases.folder() / "COM5"));
    EXPECT_EQ(lines()->rowCount(), 0);
}

TEST_F(PortsWindowLines, FieldsThatMakeNoLineAreRefusedWithTheReason) {
    const QString hosts[] = {QString(), QStringLiteral("../etc/x"), QStringLiteral("gw\nrtu-tcp://evil"),
                             QStringLiteral("user@gw")};
    for (const QString& host : hosts) {
        SCOPED_TRACE(host.toStdString());
        warnings.clear();
        fill(2, "rtu-tcp", host, 4001);
        window.saveNetworkLine();
        EXPECT_EQ(warnings.size(), 1);
        EXPECT_FALSE(std::filesystem::exists(aliases.folder() / "COM2"));
    }
    // an IPv6 address is taken with or without its brackets
    fill(2, "rtu-tcp", QStringLiteral("[fd00::20]"), 4001);
    window.saveNetworkLine();
    EXPECT_EQ(Contents(aliases.folder() / "COM2"), "rtu-tcp://[fd00::20]:4001\n");
}

// Every COM name of the folder is listed, also those that lead to no serial device the system lists:
// a pseudo-terminal (free, then held), a link to nothing, a link to a device that is no serial line,
// a network line's file, and a file that holds no line.
TEST(PortsWindowNames, EveryComNameWithItsTargetAndWhetherItOpens) {
    test::AliasFolder aliases;
    test::PtyLine pty;
    aliases.link("COM1", pty.devicePath());
    aliases.link("COM2", aliases.root() / "gone");
    aliases.link("COM3", "/dev/null");
    aliases.link("COM12", pty.devicePath());
    std::ofstream(aliases.folder() / "COM4") << "rtu-tcp://127.0.0.1:4001\n";
    std::ofstream(aliases.folder() / "COM5") << "/dev/ttyUSB0\n";
    std::ofstream(aliases.folder() / "COM1.lock") << "";
    std::ofstream(aliases.folder() / "notes") << "";

    const auto rows = [](PortsWindow& w) {
        auto* names = w.findChild<QTableWidget*>("ComNames");
        std::vector<std::array<std::string, 3>> got;
        for (int r = 0; r < names->rowCount(); ++r) {
            got.push_back({names->item(r, 0)->text().toStdString(), names->item(r, 1)->text().toStdString(),
                           names->item(r, 2)->text().toStdString()});
        }
        return got;
    };
    using Row = std::array<std::string, 3>;
    const std::string gone = (aliases.root() / "gone").string();
    PortsWindow window;
    EXPECT_EQ(rows(window), (std::vector<Row>{
                                {"COM1", pty.devicePath(), "opens"},
                                {"COM2", gone, "dangling link: nothing there"},
                                {"COM3", "/dev/null", "not a serial device"},
                                {"COM4", "rtu-tcp://127.0.0.1:4001", "network line (connects at Open)"},
                                {"COM5", "", "not a network line"},
                                {"COM12", pty.devicePath(), "opens"},
                            }));

    auto held = link::SerialPort::Open("COM1");
    ASSERT_NE(held, nullptr);
    window.reload();
    EXPECT_EQ(rows(window)[0], (Row{"COM1", pty.devicePath(), "held by another program or this Kelvane"}));

    // A picture of the window with these names, to look at.
    const QString dir = QStringLiteral(KELVANE_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    window.show();
    EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/ports.png")));
}

} // namespace
} // namespace kelvane::shell
