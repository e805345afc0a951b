// The thread launcher's hand-over of its start record, the application timer and the interval timers.
#include "common/core/cIntervalTimer.h"
#include "common/core/cSysFiles.h"
#include "common/core/cThread.h"
#include "common/core/dxTimer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

struct Worker {
    void run() {
        nameSeen = currentThreadName();
        done.Set();
    }
    std::string nameSeen = "unset";
    plat::AutoResetEvent done;
};

// The timer reads this instead of the process clock.
double fakeNow = 0.0;
double fakeClock() {
    return fakeNow;
}

struct FakeClock {
    FakeClock() {
        fakeNow = 0.0;
        dxTimerSetClockForTests(fakeClock);
    }
    ~FakeClock() { dxTimerSetClockForTests(nullptr); }
};

} // namespace

TEST(ThreadLauncher, WorkerCopiesItsRecordBeforeTheCreatorGoesOn) {
    // The record dies as soon as waitStarted returns; a worker that read it afterwards would be caught
    // by the address sanitizer.
    for (const char* name : {"loadScen", "", static_cast<const char*>(nullptr)}) {
        for (int i = 0; i < 20; ++i) {
            Worker worker;
            {
                auto record = std::make_unique<cThread>(name);
                record->setMethod(&worker, &Worker::run);
                record->threadHandle = startThread(threadTrampoline, record.get());
                ASSERT_GT(record->threadHandle, 0);
                record->waitStarted();
                EXPECT_EQ(record->startEvent, nullptr);
            }
            ASSERT_TRUE(worker.done.WaitFor(5000));
            EXPECT_EQ(worker.nameSeen, name && *name ? name : "");
        }
    }
}

TEST(ThreadLauncher, FailedStartIsLoggedAndNotWaitedFor) {
    const std::string folder = testsupport::makeScratchSubfolder("threadfail");
    sysFiles.initFolders(folder);
    cThread record("loadMus");
    record.threadHandle = startThread(nullptr, &record);
    EXPECT_EQ(record.threadHandle, -1);
    // waitStarted must return at once; a hang here would be the fault.
    auto waited = std::async(std::launch::async, [&record] { record.waitStarted(); });
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const std::string log = testsupport::readWholeFile(sysFiles.logFilePath);
    sysFiles.reset();
    EXPECT_NE(log.find("startThread: "), std::string::npos);
    EXPECT_NE(log.find("\"loadMus\""), std::string::npos);
}

TEST(DxTimer, CommandsFollowTheClockAndTheStopState) {
    FakeClock clock;
    struct Step {
        double now;
        int command;
        double expected;
    };
    const Step steps[] = {
        {5.0, kTimerApplication, 0.0}, // stopped from the start: no application time yet
        {5.0, kTimerAbsolute, 5.0},
        {10.0, kTimerReset, 0.0},
        {12.0, kTimerApplication, 2.0},
        {12.5, kTimerElapsed, 2.5}, // the first elapsed reading measures from the reset
        {13.0, kTimerElapsed, 0.5},
        {13.0, kTimerStop, 0.0},
        {20.0, kTimerStop, 0.0}, // a second stop keeps the first stop time
        {20.0, kTimerApplication, 3.0},
        {20.0, kTimerAbsolute, 20.0}, // absolute time runs on while stopped
        {20.0, kTimerAdvance, 0.0},
        {21.0, kTimerApplication, 3.1},
        {21.0, kTimerElapsed, 0.1},
        {21.0, kTimerAdvance, 0.0},
        {22.0, kTimerApplication, 3.2},
        {25.0, kTimerStart, 0.0},
        {25.0, kTimerApplication, 3.2}, // the time spent stopped does not count
        {26.0, kTimerElapsed, 1.0},
        {30.0, kTimerStart, 0.0}, // starting while running only re-bases the elapsed time
        {30.0, kTimerApplication, 8.2},
        {31.0, kTimerElapsed, 1.0},
        {31.0, 7, -1.0},
        {31.0, -1, -1.0},
        {31.0, kTimerApplication, 9.2},
    };
    for (const auto& s : steps) {
        fakeNow = s.now;
        EXPECT_NEAR(dxTimerDouble(s.command), s.expected, 1e-9) << "command " << s.command << " at " << s.now;
    }
    EXPECT_FLOAT_EQ(dxTimer(kTimerApplication), 9.2f);

    fakeNow = 40.0;
    timeMark mark("frame", 3);
    EXPECT_STREQ(mark.name, "frame");
    EXPECT_EQ(mark.id, 3);
    EXPECT_NEAR(mark.time, 18.2, 1e-9);
}

TEST(IntervalTimer, TriggersOncePerPeriodFromItsConstruction) {
    FakeClock clock;
    fakeNow = 100.0;
    cIntervalTimer timer(2.1323f);
    struct Poll {
        float now;
        bool due;
    };
    const Poll polls[] = {{100.0f, false}, {102.0f, false}, {102.2f, true}, {102.3f, false},
                          {104.3f, false}, {104.4f, true},  {110.0f, true}, {110.1f, false}};
    for (const auto& p : polls)
        EXPECT_EQ(timer.isDue(p.now), p.due) << p.now;
    EXPECT_FLOAT_EQ(timer.last, 110.0f);
}
