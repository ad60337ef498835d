// The simulator's console, fault plan, request framing and port-alias link, in-process.
#include "console.h"
#include "framer.h"
#include "line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kelvane::sim {
namespace {

// Cases run in order on one controller and console, so later ones read what earlier ones wrote.
// rfind with position 0 is a starts-with test, so an answer may go on past the prefix given.
TEST(Console, AnswersEveryLineWithOneLineAndRefusesWhatItCannotDo) {
    Controller unit;
    FaultPlan faults;
    Console console(unit, faults);
    struct Case {
        const char* line;
        const char* answerStart;
    };
    // A negative holding value is stored as its 16-bit two's complement: 65536 - 400 = 65136. The
    // keep cases show a kept register answering a set with ok while a get still returns 1234; only
    // after release does the next set stick. keep accepts holding addresses 0 to 54 only.
    for (const Case c : {
             Case{"set holding 41 280", "ok holding 41 = 280"},
             Case{"get holding 41", "ok holding 41 = 280"},
             Case{"set holding 54 -400", "ok holding 54 = 65136"},
             Case{"set coil 12 off", "ok coil 12 = 0"},
             Case{"get ireg 58", "ok ireg 58 = "},
             Case{"fault slow 300 2", "ok fault slow 300ms x2"},
             Case{"fault none", "ok fault none"},
             Case{"status", "run=off "},
             Case{"bogus", "error: unknown command 'bogus'"},
             Case{"set coil 32 1", "error: coil address must be 0 to 31"},
             Case{"set ireg 59 1", "error: ireg address must be 0 to 58"},
             Case{"set holding 0 70000", "error: value must be"},
             Case{"set coil 3 2", "error: value must be"},
             Case{"set holding x 1", "error: holding address"},
             Case{"set holding 1", "error: usage"},
             Case{"fault", "error: usage"},
             Case{"fault nonsense", "error: usage"},
             Case{"fault slow", "error: usage: fault slow"},
             Case{"fault badcrc 0", "error: COUNT"},
             Case{"alarm nosuch on", "error: unknown alarm 'nosuch'"},
             Case{"alarm door maybe", "error: usage"},
             Case{"door ajar", "error: usage"},
             Case{"release coil 3", "error: usage"},
             // A register that acknowledges a write and keeps its value, until released.
             Case{"keep holding 0 1234", "ok holding 0 kept at 1234"},
             Case{"set holding 0 5", "ok holding 0 = 5"},
             Case{"get holding 0", "ok holding 0 = 1234"},
             Case{"release holding 0", "ok released holding 0"},
             Case{"set holding 0 5", "ok holding 0 = 5"},
             Case{"get holding 0", "ok holding 0 = 5"},
             Case{"keep coil 3 1", "error: usage: keep holding"},
             Case{"keep holding 55 1", "error: holding address must be 0 to 54"},
         }) {
        const std::string answer = console.execute(c.line);
        EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.line << " -> " << answer;
        // No answer may hold a newline, and that includes the error answers.
        EXPECT_EQ(answer.find('\n'), std::string::npos) << c.line;
    }
    // Blank and comment lines get an empty answer rather than an error.
    EXPECT_EQ(console.execute("   "), "");
    EXPECT_EQ(console.execute("# a comment"), "");
    // quitRequested turns true only after quit, and quit itself still answers ok bye.
    EXPECT_FALSE(console.quitRequested());
    EXPECT_EQ(console.execute("quit"), "ok bye");
    EXPECT_TRUE(console.quitRequested());
}

// Every line here must be refused with an answer starting "error: ".
TEST(Console, GarbageNeverBreaksIt) {
    Controller unit;
    FaultPlan faults;
    Console console(unit, faults);
    std::string junk;
    // Builds one line holding each byte value from 1 to 255 once. The newline byte is swapped for
    // a space so the line stays single, and NUL is left out.
    for (int i = 1; i < 256; ++i) {
        junk += static_cast<char>(i == '\n' ? ' ' : i);
    }
    // Also tried: an oversized line, control bytes where a register kind is expected, an address
    // far past 64 bits, a negative delay and a negative coil address.
    for (const std::string& line : {junk, std::string(5000, 'x'), std::string("set \x01\x02 3 4"),
                                    std::string("set holding 99999999999999999999 1"),
                                    std::string("fault slow -5"), std::string("set coil -1 1")}) {
        EXPECT_EQ(console.execute(line).rfind("error: ", 0), 0u);
    }
}

// take hands out the pending fault and uses up one of its count. Once the count is spent, it
// returns None.
TEST(FaultPlan, AppliesToTheNextCountRequestsAndANewFaultReplacesTheOld) {
    FaultPlan plan;
    EXPECT_EQ(plan.take().kind, FaultKind::None);
    plan.set(FaultKind::BadCrc, 2);
    EXPECT_EQ(plan.take().kind, FaultKind::BadCrc);
    // describe reports what is left: two were set and one taken, so x1.
    EXPECT_EQ(plan.describe(), "badcrc x1");
    EXPECT_EQ(plan.take().kind, FaultKind::BadCrc);
    EXPECT_EQ(plan.take().kind, FaultKind::None);

    // set replaces rather than queues. The five silences are dropped, and only the one slow fault
    // with its 250 ms delay is handed out before None.
    plan.set(FaultKind::Silence, 5);
    plan.set(FaultKind::Slow, 1, 250);
    const Fault f = plan.take();
    EXPECT_EQ(f.kind, FaultKind::Slow);
    EXPECT_EQ(f.delayMs, 250);
    EXPECT_EQ(plan.take().kind, FaultKind::None);
}

// next gives back a request as soon as its own bytes tell its length. Bytes whose length cannot be
// worked out are held until the line has been quiet long enough.
TEST(RequestFramer, CutsRequestsByTheirLengthAndTheRestBySilence) {
    using Clock = RequestFramer::Clock;
    const auto t0 = Clock::now();
    RequestFramer framer;
    // Two reads back to back in one chunk.
    const std::vector<std::uint8_t> two = {1, 3, 0, 0, 0, 1, 0x84, 0x0A, 1, 4, 0, 15, 0, 9, 0, 15};
    // Each 8-byte read is address, function, two-byte start, two-byte count and two CRC bytes. The
    // framer therefore splits the 16 bytes at 8 without any pause between them.
    framer.add(two, t0);
    EXPECT_EQ(framer.next(t0), std::vector<std::uint8_t>(two.begin(), two.begin() + 8));
    EXPECT_EQ(framer.next(t0), std::vector<std::uint8_t>(two.begin() + 8, two.end()));
    EXPECT_FALSE(framer.next(t0));

    // A function-16 write of two registers (13 bytes) in pieces.
    const std::vector<std::uint8_t> write = {1, 0x10, 0, 28, 0, 2, 4, 1, 0xF4, 0xFF, 0x9C, 0xAA, 0xBB};
    // After 5 bytes the byte-count field at offset 6 has not arrived, so no length is known. After
    // 11 bytes the length is known to be 7 + 4 + 2 = 13, but two bytes are still missing.
    framer.add(std::span(write).first(5), t0);
    EXPECT_FALSE(framer.next(t0));
    framer.add(std::span(write).subspan(5, 6), t0);
    EXPECT_FALSE(framer.next(t0));
    framer.add(std::span(write).subspan(11), t0);
    EXPECT_EQ(framer.next(t0), write);

    // Something that cannot be measured goes over whole after a silence.
    const std::vector<std::uint8_t> odd = {1, 0x2B, 0x0E, 1, 0};
    // Function 0x2B gives the framer no length, so 5 ms later the bytes are still held. deadline
    // gives the moment the silence counts as long enough, and it is empty again once the bytes are
    // handed out.
    framer.add(odd, t0);
    EXPECT_FALSE(framer.next(t0 + std::chrono::milliseconds(5)));
    ASSERT_TRUE(framer.deadline());
    EXPECT_EQ(framer.next(*framer.deadline()), odd);
    EXPECT_FALSE(framer.deadline());
}

// Each test gets a fresh folder from mkdtemp, which fills in the XXXXXX in place, hence the
// writable array. The link lies in a ports folder that does not exist yet.
class AliasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/kelvane-alias-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        link = folder / "ports" / "COM1";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void place(const std::string& target) {
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink(target, link);
    }
    std::string target() const { return std::filesystem::read_symlink(link).string(); }

    std::filesystem::path folder;
    std::filesystem::path link;
    std::string error;
};

// A link that already points to a pseudo-terminal is replaced without force.
TEST_F(AliasTest, ReplacesPseudoTerminalLinksOnly) {
    EXPECT_TRUE(InstallAlias(link, "/dev/pts/77", false, error)) << error; // none yet: folder made too
    EXPECT_EQ(target(), "/dev/pts/77");
    EXPECT_TRUE(InstallAlias(link, "/dev/pts/78", false, error)) << error;
    EXPECT_EQ(target(), "/dev/pts/78");
}

// Someone's own alias stays, also while its adapter is unplugged; --force replaces it and says what
// it displaced, so that it can be put back.
TEST_F(AliasTest, RefusesARealDeviceAnUnpluggedOneOrAFileUnlessForced) {
    // One alias points at a device that exists and one at a path that does not, as for an
    // unplugged adapter. Both must be treated alike.
    for (const std::string& mine : {std::string("/dev/null"), (folder / "ttyUSB-unplugged").string()}) {
        SCOPED_TRACE(mine);
        // Clears what the previous pass left at the link. On the first pass nothing is there, and
        // remove just returns false.
        std::filesystem::remove(link);
        place(mine);
        // Without force the install is refused, the error names the current target and mentions
        // --force, and the link is left untouched.
        EXPECT_FALSE(InstallAlias(link, "/dev/pts/77", false, error));
        EXPECT_NE(error.find(mine), std::string::npos) << error;
        EXPECT_NE(error.find("--force"), std::string::npos) << error;
        EXPECT_EQ(target(), mine);
        std::string displaced;
        // With force the link is replaced and the old target comes back through displaced.
        // RemoveAlias given that target then restores the old link instead of only deleting.
        EXPECT_TRUE(InstallAlias(link, "/dev/pts/77", true, error, &displaced)) << error;
        EXPECT_EQ(target(), "/dev/pts/77");
        EXPECT_EQ(displaced, mine);
        RemoveAlias(link, "/dev/pts/77", displaced);
        EXPECT_EQ(target(), mine);
    }

    // A plain file at the link path is refused and stays a plain file.
    std::filesystem::remove(link);
    { std::ofstream(link.string()) << "x"; }
    EXPECT_FALSE(InstallAlias(link, "/dev/pts/77", false, error));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST_F(AliasTest, RemovesOnlyItsOwnLink) {
    place("/dev/pts/77");
    // RemoveAlias deletes the link only while it still points to the target it is given.
    RemoveAlias(link, "/dev/pts/78"); // someone else's by now
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    RemoveAlias(link, "/dev/pts/77");
    // symlink_status looks at the link itself. exists alone would follow it to the absent
    // /dev/pts/77 and report false even if the link were still there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// The lock is held, not merely present: a second taker is refused with the holder's pid, a file left
// by a simulator that died is no obstacle, and letting go removes the file.
TEST_F(AliasTest, ThePortNameLockIsHeldByOneTakerAtATime) {
    std::filesystem::create_directories(link.parent_path());
    { std::ofstream(LockPath(link).string()) << "999999\n"; } // left behind by a killed simulator
    // A lock file holding the pid of a process that is gone does not block the take. The file is
    // rewritten with this process's pid, which is read back below.
    const int held = LockPortName(link, error);
    ASSERT_GE(held, 0) << error;
    std::ifstream written(LockPath(link).string());
    std::string pid;
    written >> pid;
    EXPECT_EQ(pid, std::to_string(getpid()));

    // A second take fails with -1 and names the holder's pid, even from the same process.
    EXPECT_EQ(LockPortName(link, error), -1);
    EXPECT_NE(error.find("running simulator (pid " + pid + ")"), std::string::npos) << error;

    // Unlocking removes the lock file, after which the name can be taken again.
    UnlockPortName(link, held);
    EXPECT_FALSE(std::filesystem::exists(LockPath(link)));
    const int again = LockPortName(link, error);
    EXPECT_GE(again, 0) << error;
    UnlockPortName(link, again);
}

} // namespace
} // namespace kelvane::sim
