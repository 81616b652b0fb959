#include <softphones/core/image_name_cache.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using softphones::ImageNameCache;
using softphones::ProcessTable;
using softphones::Window;

namespace {

// Processes by id, where an id is given again once its process has ended, and
// a record of which processes are held open.
class FakeProcesses final : public ProcessTable {
public:
    struct Entry {
        std::uint32_t id;
        std::string image; // "": cannot be read
        bool running = true;
        bool openable = true;
    };

    void start(std::uint32_t id, const std::string& image, bool openable = true)
    {
        for (const Entry& e : processes_)
            ASSERT_FALSE(e.id == id && e.running) << "id " << id << " is in use";
        processes_.push_back({id, image, true, openable});
    }
    void end(std::uint32_t id)
    {
        for (Entry& e : processes_)
            if (e.id == id)
                e.running = false;
    }
    Window window(std::uint32_t processId)
    {
        const Window w = reinterpret_cast<Window>(windows_.size() + 1);
        windows_[w] = processId;
        return w;
    }

    std::uint32_t processId(Window window) override { return windows_.count(window) ? windows_[window] : 0; }
    Process open(std::uint32_t id) override
    {
        ++opens;
        for (std::size_t i = 0; i < processes_.size(); ++i) {
            if (processes_[i].id == id && processes_[i].running && processes_[i].openable) {
                const Process p = reinterpret_cast<Process>(i + 1);
                held.insert(p);
                return p;
            }
        }
        return nullptr;
    }
    bool running(Process p) override
    {
        ++runningChecks;
        return at(p).running;
    }
    std::string imageName(Process p) override
    {
        ++imageReads;
        return at(p).image;
    }
    void close(Process p) override
    {
        EXPECT_EQ(1u, held.count(p)) << "closed a process that was not open";
        held.erase(p);
    }

    int opens = 0;
    int imageReads = 0;
    int runningChecks = 0;
    std::set<Process> held;

private:
    Entry& at(Process p)
    {
        EXPECT_EQ(1u, held.count(p)) << "used a process that is not open";
        return processes_.at(reinterpret_cast<std::size_t>(p) - 1);
    }

    std::vector<Entry> processes_;
    std::map<Window, std::uint32_t> windows_;
};

} // namespace

TEST(ImageNameCache, AProcessIsReadOnceWhileItRunsWhateverItsWindows)
{
    FakeProcesses table;
    table.start(100, "SJphone.exe");
    const Window main = table.window(100), call = table.window(100);
    {
        ImageNameCache cache(table);
        for (int cycle = 0; cycle < 5; ++cycle) {
            EXPECT_EQ("SJphone.exe", cache.imageName(main));
            EXPECT_EQ("SJphone.exe", cache.imageName(call));
            cache.sweep();
        }
        EXPECT_EQ(1, table.opens);
        EXPECT_EQ(1, table.imageReads);
        EXPECT_EQ(4, table.runningChecks); // once a cycle after the first
        EXPECT_EQ(1u, table.held.size());
    }
    EXPECT_TRUE(table.held.empty()); // let go when the cache goes
}

TEST(ImageNameCache, AnIdGivenToANewProcessIsReadAfresh)
{
    FakeProcesses table;
    ImageNameCache cache(table);
    table.start(100, "SJphone.exe");
    const Window before = table.window(100);
    EXPECT_EQ("SJphone.exe", cache.imageName(before));

    cache.sweep(); // the next cycle
    table.end(100);
    table.start(100, "editor.exe");
    const Window after = table.window(100);
    EXPECT_EQ("editor.exe", cache.imageName(after));
    EXPECT_EQ("editor.exe", cache.imageName(before)); // a window's id names whatever runs under it now
    EXPECT_EQ(2, table.opens);
    EXPECT_EQ(1u, table.held.size()); // the ended process was let go
}

TEST(ImageNameCache, WhatCannotBeReadIsNotKept)
{
    struct Row {
        const char* name;
        bool openable;
        const char* image;
    };
    const Row rows[] = {
        {"the process cannot be opened", false, "SJphone.exe"},
        {"its image name cannot be read", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeProcesses table;
        ImageNameCache cache(table);
        table.start(100, row.image, row.openable);
        const Window w = table.window(100);
        EXPECT_EQ("", cache.imageName(w));
        EXPECT_EQ("", cache.imageName(w));
        EXPECT_EQ(2, table.opens); // tried afresh: a starting process may be readable later
        EXPECT_TRUE(table.held.empty());
        EXPECT_EQ(0u, cache.size());
    }
    FakeProcesses table;
    ImageNameCache cache(table);
    EXPECT_EQ("", cache.imageName(table.window(0))); // no process at all
    EXPECT_EQ(0, table.opens);
}

TEST(ImageNameCache, SweepLetsGoOfProcessesNotAskedAboutSinceTheLastOne)
{
    FakeProcesses table;
    ImageNameCache cache(table);
    table.start(100, "SJphone.exe");
    table.start(200, "X-Lite.exe");
    const Window sj = table.window(100), xLite = table.window(200);
    cache.imageName(sj);
    cache.imageName(xLite);
    cache.sweep();
    EXPECT_EQ(2u, cache.size());

    cache.imageName(sj);
    cache.sweep(); // X-Lite's window was not seen this cycle
    EXPECT_EQ(1u, cache.size());
    EXPECT_EQ(1u, table.held.size());
    cache.sweep();
    EXPECT_EQ(0u, cache.size());
    EXPECT_TRUE(table.held.empty());

    EXPECT_EQ("X-Lite.exe", cache.imageName(xLite));
    EXPECT_EQ(3, table.opens);
}

TEST(ImageNameCache, BeyondItsCapacityItAnswersWithoutHoldingMore)
{
    FakeProcesses table;
    ImageNameCache cache(table, 2);
    std::vector<Window> windows;
    for (std::uint32_t id = 1; id <= 4; ++id) {
        table.start(id, "p" + std::to_string(id) + ".exe");
        windows.push_back(table.window(id));
    }
    for (int round = 0; round < 2; ++round)
        for (std::uint32_t id = 1; id <= 4; ++id)
            EXPECT_EQ("p" + std::to_string(id) + ".exe", cache.imageName(windows[id - 1]));
    EXPECT_EQ(2u, table.held.size());
    EXPECT_EQ(6, table.opens); // the first two once, the other two every time
}
