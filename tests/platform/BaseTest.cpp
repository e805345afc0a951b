// The platform base: code page, paths, random generator, events and locks.
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"
#include "platform/base/Random.h"
#include "platform/base/Result.h"
#include "platform/base/Threads.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// Each byte the code page assigns must come back unchanged after a trip to UTF-8 and back, so the
// two conversions are exact inverses over the assigned bytes.
TEST(CodePage, RoundTripsEveryAssignedByte) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue; // unassigned in the code page
        std::string one(1, char(b));
        EXPECT_EQ(plat::utf8ToCp1251(plat::cp1251ToUtf8(one)), one) << "byte " << b;
    }
}

TEST(CodePage, KnownLettersAndFallbacks) {
    // Four single bytes become four letters, which in UTF-8 take two, two, two and three bytes,
    // nine in all.
    EXPECT_EQ(plat::cp1251ToUtf8("\xC0\xFF\xA8\xB9"), "АяЁ№");
    EXPECT_EQ(plat::utf8ToCp1251("Тессарин"), "\xD2\xE5\xF1\xF1\xE0\xF0\xE8\xED");
    // A lead byte that promises more bytes than follow gives one question mark for each byte of
    // the cut sequence, here two after the "a".
    EXPECT_EQ(plat::utf8ToCp1251("a\xE2\x82"), "a??");  // cut sequence
    // A whole sequence for a letter the code page lacks gives a single question mark, not one per
    // byte.
    EXPECT_EQ(plat::utf8ToCp1251("\xE4\xB8\xAD"), "?"); // no such letter in the code page
    EXPECT_EQ(plat::unicodeToCp1251(0x20AC), 0x88);     // euro sign
}

TEST(Paths, FolderStringsAndPlainNames) {
    // Backslashes become slashes, and the folder ends in exactly one slash, whatever run of
    // slashes it had.
    EXPECT_EQ(plat::folderString("a\\b"), "a/b/");
    EXPECT_EQ(plat::folderString("a/b///"), "a/b/");
    struct Case {
        const char* name;
        bool plain;
    };
    // Empty names, separators of either kind and any "..", even inside a name as in "x..y", fail,
    // while a single dot as in "ship.dtx" passes.
    const Case cases[] = {{"ship.dtx", true}, {"", false},     {"..", false},       {"a/b", false},
                          {"a\\b", false},    {"x..y", false}, {"..\\evil", false}, {"ok_name.x", true}};
    for (const auto& c : cases)
        EXPECT_EQ(plat::isPlainFileName(c.name), c.plain) << c.name;
}

TEST(Paths, SortedListingAndCaseInsensitiveLookup) {
    std::string dir = testsupport::makeScratchSubfolder("listing");
    for (const char* n : {"b.dtx", "A.dtx", "c.DTX", "skip.txt"})
        testsupport::writeWholeFile(dir + n, "x");
    plat::createFolder(dir + "Sub");
    auto files = plat::listFiles(dir, "*.dtx");
    // The pattern matches "c.DTX" despite its upper-case extension, while "skip.txt" and the
    // folder are left out.
    ASSERT_EQ(files, (std::vector<std::string>{"A.dtx", "b.dtx", "c.DTX"}));
    EXPECT_EQ(plat::listFolders(dir), std::vector<std::string>{"Sub"});
    // A name that differs only in case resolves to the file's spelling on disk; a name with no
    // match comes back joined to the folder as given.
    EXPECT_EQ(plat::resolveFile(dir, "C.dtx"), dir + "c.DTX");
    EXPECT_EQ(plat::resolveFile(dir, "none.dtx"), dir + "none.dtx");
}

TEST(Random, FifteenBitRangeAndSeeding) {
    plat::seedRandom(7);
    std::vector<int> first;
    // lo and hi start at the far ends, so the checks below pass only if draws reach both 0 and
    // 32767, fixing the range at exactly fifteen bits.
    int lo = 32767, hi = 0;
    for (int i = 0; i < 400000; ++i) {
        int r = plat::random15();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        if (i < 5) first.push_back(r);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
    // The same seed must replay the same first five draws.
    plat::seedRandom(7);
    for (int v : first)
        EXPECT_EQ(plat::random15(), v);
}

TEST(Threads, AutoResetEventReleasesOneWaitPerSet) {
    plat::AutoResetEvent ev;
    EXPECT_FALSE(ev.WaitFor(1));
    ev.Set();
    EXPECT_TRUE(ev.WaitFor(0));
    EXPECT_FALSE(ev.WaitFor(1)); // reset by the first wait
    std::atomic<bool> woke{false};
    // The thread may reach its wait before or after the Set below; a Set with no waiter stays
    // pending for the next wait, so either way the thread wakes and the join returns.
    std::thread t([&] {
        ev.Wait();
        woke = true;
    });
    ev.Set();
    t.join();
    EXPECT_TRUE(woke);
}

TEST(Threads, CriticalSectionIsRecursiveAndTryEnterFailsForOthers) {
    plat::CriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()); // the owner enters again
    // One Leave undoes only the second entry: the section is still held once, so the other
    // thread's TryEnter below fails until the last Leave.
    cs.Leave();
    bool other = true;
    std::thread([&] { other = cs.TryEnter(); }).join();
    EXPECT_FALSE(other);
    cs.Leave();
}

TEST(Threads, ParallelForCallsEveryIndexOnceOnSeveralThreads) {
    struct Case {
        std::size_t count;
        unsigned threads;
    };
    // The cases cover no indices, more threads than indices, a single thread, and a large count
    // split over four threads.
    for (const Case c : {Case{0, 4}, Case{1, 8}, Case{7, 1}, Case{1000, 4}, Case{50, 200}}) {
        SCOPED_TRACE(::testing::Message() << c.count << " on " << c.threads);
        // One counter per index, atomic because several threads may add to different counters at
        // once; an index called twice would show a count of two.
        std::vector<std::atomic<int>> calls(c.count);
        std::mutex lock;
        std::condition_variable joined;
        std::set<std::thread::id> threads;
        plat::parallelFor(c.count, c.threads, [&](std::size_t i) {
            calls[i]++;
            std::unique_lock<std::mutex> guard(lock);
            threads.insert(std::this_thread::get_id());
            joined.notify_all();
            // The first index is held until a second thread has taken one, so that no thread can take
            // every index before the others start, however busy the machine (a minute only should none).
            if (c.count >= 1000 && i == 0)
                joined.wait_for(guard, std::chrono::minutes(1), [&] { return threads.size() > 1; });
        });
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(calls[i].load(), 1) << i;
        // No more threads may take part than there are indices or than were asked for, with at
        // least one allowed: for 50 indices on 200 threads, at most 50.
        EXPECT_LE(threads.size(), std::max<std::size_t>(1, std::min<std::size_t>(c.count, c.threads)));
        if (c.count >= 1000) {
            EXPECT_GT(threads.size(), 1u);
        }
    }
}

TEST(Result, NamesForTheLog) {
    EXPECT_STREQ(plat::resultName(plat::D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
    EXPECT_STREQ(plat::resultName(12345), "UNKNOWN");
    EXPECT_TRUE(plat::FAILED(plat::E_FAIL));
}

TEST(Result, DocumentedValues) {
    // The values as the interfaces' documentation lists them, so a logged number can be looked up.
    struct Case {
        plat::HRESULT code;
        std::uint32_t value;
        const char* name;
    };
    const Case cases[] = {
        {plat::S_OK, 0x00000000u, "S_OK"},
        {plat::S_FALSE, 0x00000001u, "S_FALSE"},
        {plat::E_FAIL, 0x80004005u, "E_FAIL"},
        {plat::E_NOTIMPL, 0x80004001u, "E_NOTIMPL"},
        {plat::E_OUTOFMEMORY, 0x8007000Eu, "E_OUTOFMEMORY"},
        {plat::E_INVALIDARG, 0x80070057u, "E_INVALIDARG"},
        {plat::E_ACCESSDENIED, 0x80070005u, "E_ACCESSDENIED"},
        {plat::E_FILENOTFOUND, 0x80070002u, "E_FILENOTFOUND"},
        {plat::E_BADFORMAT, 0x8007000Bu, "E_BADFORMAT"},
        {plat::D3DERR_DEVICELOST, 0x88760868u, "D3DERR_DEVICELOST"},
        {plat::D3DERR_DEVICENOTRESET, 0x88760869u, "D3DERR_DEVICENOTRESET"},
        {plat::D3DERR_NOTAVAILABLE, 0x8876086Au, "D3DERR_NOTAVAILABLE"},
        {plat::D3DERR_INVALIDCALL, 0x8876086Cu, "D3DERR_INVALIDCALL"},
        {plat::D3DERR_NOTFOUND, 0x88760866u, "D3DERR_NOTFOUND"},
        {plat::D3DERR_OUTOFVIDEOMEMORY, 0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY"},
        {plat::D3DERR_DRIVERINTERNALERROR, 0x88760827u, "D3DERR_DRIVERINTERNALERROR"},
        {plat::D3DERR_WASSTILLDRAWING, 0x8876021Cu, "D3DERR_WASSTILLDRAWING"},
        {plat::D3DXERR_INVALIDMESH, 0x88760B54u, "D3DXERR_INVALIDMESH"},
        {plat::D3DXERR_INVALIDDATA, 0x88760B59u, "D3DXERR_INVALIDDATA"},
        {plat::DSERR_BADFORMAT, 0x88780064u, "DSERR_BADFORMAT"},
        {plat::DSERR_NODRIVER, 0x88780078u, "DSERR_NODRIVER"},
        {plat::DSERR_BUFFERLOST, 0x88780096u, "DSERR_BUFFERLOST"},
        // The sound system's generic codes are the COM ones and go by their names.
        {plat::DSERR_GENERIC, 0x80004005u, "E_FAIL"},
        {plat::DSERR_INVALIDPARAM, 0x80070057u, "E_INVALIDARG"},
        {plat::DSERR_OUTOFMEMORY, 0x8007000Eu, "E_OUTOFMEMORY"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::uint32_t(c.code), c.value) << c.name;
        EXPECT_STREQ(plat::resultName(c.code), c.name);
        // A code counts as failed exactly when its top bit is set, that is, at 0x80000000 and
        // above.
        EXPECT_EQ(plat::FAILED(c.code), c.value >= 0x80000000u) << c.name;
        EXPECT_STRNE(plat::resultDescription(c.code), "Unknown result code.") << c.name;
    }
}
