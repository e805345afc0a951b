// The Ulsan battle fought to its end without a window by the battle runner: twice at game speed 16 in two
// processes at once, which must give the same result to the bit. It takes minutes under the sanitizers,
// so it runs as a CTest entry of its own (test_app_ulsan_16), which sets TESSARIN_BATTLE_TO_THE_END;
// elsewhere it is skipped.
#include "tests/app/ScratchMainFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace {

// A runner process started in a main folder of its own, so two never write one report file.
class runnerProcess {
  public:
    runnerProcess(const std::string& folderName, const char* speed)
        : folder(
              gametest::ScratchMainFolder::linkedFolder(folderName, {"models", "data", "effects", "scens"})) {
        const std::string command = std::string(TESSARIN_BATTLE_RUNNER) + " 1904_08_14_Ulsan 19040814 " +
                                    speed + " --folder " + folder + " 2>&1";
        pipe = popen(command.c_str(), "r");
    }
    ~runnerProcess() {
        if (pipe) pclose(pipe);
    }
    runnerProcess(const runnerProcess&) = delete;
    runnerProcess& operator=(const runnerProcess&) = delete;

    // Everything it printed; its exit status in status.
    std::string finish() {
        std::string out;
        if (!pipe) return out;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        status = pclose(pipe);
        pipe = nullptr;
        return out;
    }

    const std::string folder;
    int status = -1;

  private:
    FILE* pipe = nullptr;
};

struct battleResult {
    bool over = false;
    double gameSeconds = 0;
    long fired = 0, hits = 0;
    int sunk = 0;
    std::string state, summary, record, report;
};

// The result block the runner prints at the end; over stays false when there is none.
battleResult resultOf(const std::string& out) {
    battleResult r;
    std::smatch m;
    static const std::regex head(
        "== result\nover (\\d), own side gone \\d, enemy side gone \\d, ([0-9.]+) s of game time, \\d+ "
        "frames\n"
        "fired (\\d+), hits (\\d+), sunk (\\d+), state ([0-9a-f]{16})\n([\\s\\S]*?)== record\n([\\s\\S]*?)"
        "== end\n");
    if (!std::regex_search(out, m, head)) return r;
    r.over = m[1] == "1";
    r.gameSeconds = std::stod(m[2]);
    r.fired = std::stol(m[3]);
    r.hits = std::stol(m[4]);
    r.sunk = std::stoi(m[5]);
    r.state = m[6];
    r.summary = m[7];
    r.record = m[8];
    static const std::regex report("\nreport (/[^\n]+)\n");
    if (std::regex_search(out, m, report)) r.report = m[1];
    return r;
}

// A battle that was fought, ended by itself and left its report where a person reads it. The squadrons
// meet some ten minutes after the start: a battle over sooner was never fought.
void expectFoughtToTheEnd(const battleResult& r, const std::string& folder, const std::string& out) {
    EXPECT_TRUE(r.over) << out;
    EXPECT_GT(r.fired, 0) << out;
    EXPECT_GT(r.hits, 0) << out;
    EXPECT_GT(r.gameSeconds, 900.0) << out;
    ASSERT_EQ(r.report.rfind(folder + "logs/battle_1904_08_14_Ulsan_seed19040814", 0), 0u) << out;
    const std::string report = testsupport::readWholeFile(r.report);
    EXPECT_NE(report.find(r.summary), std::string::npos) << "the summary per ship is in the report";
    EXPECT_NE(report.find(r.record), std::string::npos) << "the battle record is in the report";
    EXPECT_NE(report.find("Message log"), std::string::npos);
    // No shell or fragment went to and fro between faces until its sub-steps ran out.
    for (const auto& file : std::filesystem::directory_iterator(folder + "logs"))
        if (file.path().extension() == ".log") {
            const std::string log = testsupport::readWholeFile(file.path().string());
            const std::size_t at = log.find("!! overstep");
            EXPECT_EQ(at, std::string::npos) << log.substr(at == std::string::npos ? 0 : at, 200);
        }
}

class UlsanToTheEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("TESSARIN_BATTLE_TO_THE_END"))
            GTEST_SKIP() << "minutes long: run by its own CTest entry";
    }
};

} // namespace

TEST_F(UlsanToTheEnd, TwoBattlesAtSpeed16InTwoProcessesAtOnceGiveTheSameResultToTheBit) {
    runnerProcess first("ulsan16-a", "16"), second("ulsan16-b", "16");
    const std::string outFirst = first.finish(), outSecond = second.finish();
    EXPECT_EQ(first.status, 0) << outFirst;
    EXPECT_EQ(second.status, 0) << outSecond;
    const battleResult a = resultOf(outFirst), b = resultOf(outSecond);
    expectFoughtToTheEnd(a, first.folder, outFirst);
    EXPECT_EQ(a.gameSeconds, b.gameSeconds);
    EXPECT_EQ(a.fired, b.fired);
    EXPECT_EQ(a.hits, b.hits);
    EXPECT_EQ(a.sunk, b.sunk);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.summary, b.summary);
    EXPECT_EQ(a.record, b.record);
    std::printf("Ulsan at speed 16: %.1f s of game time, fired %ld, hits %ld, sunk %d, state %s\n",
                a.gameSeconds, a.fired, a.hits, a.sunk, a.state.c_str());
}

// The same battle at a quarter of the speed: a longer step changes the course of the fight, not its kind.
// Fought alone (test_app_ulsan_4); it takes five minutes or more under the sanitizers.
TEST_F(UlsanToTheEnd, OneBattleAtSpeed4IsFoughtToItsEndWithAResultOfTheSameKind) {
    runnerProcess runner("ulsan4", "4");
    const std::string out = runner.finish();
    EXPECT_EQ(runner.status, 0) << out;
    const battleResult r = resultOf(out);
    expectFoughtToTheEnd(r, runner.folder, out);
    EXPECT_GE(r.sunk, 1) << out;
    std::printf("Ulsan at speed 4: %.1f s of game time, fired %ld, hits %ld, sunk %d, state %s\n",
                r.gameSeconds, r.fired, r.hits, r.sunk, r.state.c_str());
}
