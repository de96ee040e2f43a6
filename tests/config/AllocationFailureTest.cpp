// The configuration code under injected allocation failures: every global operator new of
// the process is counted, and one chosen allocation fails. Whatever fails, nothing leaks and
// the registry holds no half-inserted entry.
//
// Invariant: the counters see every allocation of the test and of the libraries it calls,
// because the executable's operator new replaces the standard one for the whole process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "../support/TestSupport.h"
#include "ConfigTestHelpers.h"
#include "config/JsonHelpers.h"
#include "config/NYXUICommands.h"
#include "platform/Resources.h"

namespace {

std::atomic<long> g_liveAllocations{0};
// Allocations still allowed before the next one fails; negative: none fails.
std::atomic<long> g_allocationsBeforeFailure{-1};

void* CountedAllocate(std::size_t size, std::align_val_t alignment, bool aligned)
{
    long budget = g_allocationsBeforeFailure.load();
    while (budget >= 0) {
        // Exactly one allocation fails; cleanup code that allocates afterwards succeeds.
        const long next = budget == 0 ? -1 : budget - 1;
        if (g_allocationsBeforeFailure.compare_exchange_weak(budget, next)) {
            if (budget == 0) return nullptr;
            break;
        }
    }
    if (size == 0) size = 1;
    void* memory = nullptr;
    if (aligned) {
        const std::size_t align = static_cast<std::size_t>(alignment);
        if (posix_memalign(&memory, align < sizeof(void*) ? sizeof(void*) : align, size) != 0) memory = nullptr;
    } else {
        memory = std::malloc(size);
    }
    if (memory) ++g_liveAllocations;
    return memory;
}

void CountedFree(void* memory) noexcept
{
    if (!memory) return;
    --g_liveAllocations;
    std::free(memory);
}

void* AllocateOrThrow(std::size_t size, std::align_val_t alignment = std::align_val_t(0), bool aligned = false)
{
    void* memory = CountedAllocate(size, alignment, aligned);
    if (!memory) throw std::bad_alloc();
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size, {}, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size, {}, false); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateOrThrow(size, alignment, true); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateOrThrow(size, alignment, true); }
void operator delete(void* memory) noexcept { CountedFree(memory); }
void operator delete[](void* memory) noexcept { CountedFree(memory); }
void operator delete(void* memory, std::size_t) noexcept { CountedFree(memory); }
void operator delete[](void* memory, std::size_t) noexcept { CountedFree(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { CountedFree(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { CountedFree(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { CountedFree(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { CountedFree(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { CountedFree(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { CountedFree(memory); }

namespace {

using nyxtest::FromJson;
using nyxtest::OwnedList;

// Runs `operation` with the first, second, third... allocation failing, until it runs
// without meeting the failure. After each run the live allocations must be back where they
// were. Returns how many runs met a failure.
int SweepAllocationFailures(const std::function<void()>& operation)
{
    operation();  // once without failure, so that lazily made statics exist before counting
    int failures = 0;
    for (long failAt = 0; failAt < 100000; ++failAt) {
        const long before = g_liveAllocations.load();
        bool failed = false;
        g_allocationsBeforeFailure = failAt;
        try {
            operation();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        const bool met = g_allocationsBeforeFailure.load() < 0;
        g_allocationsBeforeFailure = -1;
        EXPECT_EQ(g_liveAllocations.load(), before) << "allocation " << failAt << " failed, and memory leaked";
        if (failed) ++failures;
        if (!met) return failures;
    }
    ADD_FAILURE() << "the operation never finished without meeting a failure";
    return failures;
}

// Every entry the registry holds is whole: a body or block with its file tag.
void ExpectWholeEntries(CNYXUICommands& registry, const std::wstring& tag)
{
    for (const std::wstring& name : registry.GetCommandNames()) {
        const CNYXUICommandBody* body = registry.FindCommandBody(name);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetPropertyStringValue(L"*DynamicAdd").second, tag);
    }
    for (const auto& entry : registry.GetAllEnableBlock()) {
        ASSERT_NE(entry.second, nullptr);
        EXPECT_EQ(entry.second->GetPropertyStringValue(L"*DynamicAdd").second, tag);
    }
}

}  // namespace

TEST(AllocationFailureTest, ProcedureAndItemListsLeaveNothingBehind)
{
    auto body = FromJson<CNYXUICommandBody>(
        L"{\"Procedures\": [{\"BodyName\":\"a\"}, {\"BodyName\":\"b\"}, {\"BodyName\":\"c\"}, {\"BodyName\":\"d\"}],"
        L"\"CustomData\": [1, 2, 3]}");
    auto block = FromJson<CNYXUICommandEnableBlock>(L"{\"EnableItems\": [{\"Class\":\"a\"}, {\"Class\":\"b\"}, {}]}");
    EXPECT_GT(SweepAllocationFailures([&] {
                  OwnedList<CProcedureBody> bodies(body->GetExecutionBodies());
                  if (bodies.size() != 4u) throw std::logic_error("wrong count");
              }),
              3);
    EXPECT_GT(SweepAllocationFailures([&] { OwnedList<CProcedureBody> bodies(body->GetCustomBodies()); }), 2);
    EXPECT_GT(SweepAllocationFailures([&] { OwnedList<CNYXUICommandEnableItemBlock> items(block->GetEnableItems()); }),
              2);
}

TEST(AllocationFailureTest, CloneLeavesNothingBehind)
{
    auto source = FromJson<CJsonObject>(L"{\"Commands\": {\"A\": {\"Procedures\": [{\"x\": [1, 2]}]}, \"B\": {}}}");
    EXPECT_GT(SweepAllocationFailures([&] {
                  auto cloned = ClonePropertyObjectValue<CNYXUICommandBody>(*source, L"Commands");
                  std::unique_ptr<CNYXUICommandBody> owned(cloned.second);
                  if (!owned) throw std::logic_error("no clone");
              }),
              0);
}

TEST(AllocationFailureTest, InterruptedMergeAndLoadLeaveWholeEntriesAndNoLeak)
{
    NyxSetUILanguage(LANG_ENGLISH_US);
    nyxtest::TempDir dir;
    const CString commandFile(dir.wwrite("cmd.json", R"({"Commands": {"A": {"Procedures": [{"BodyName": "a"}]},
                                                                     "B": {}, "C": 3, "A": {}},
                                                        "Enable": {"X": {"EnableItems": []}, "Y": {}}})"));
    const CString blockFile(dir.wwrite("blocks.json", R"({"Enable": {"X": {}, "Z": {"Relation": "or"}}})"));
    int failedRuns = 0;
    const long before = g_liveAllocations.load();
    failedRuns += SweepAllocationFailures([&] {
        CNYXUICommands registry;
        std::wstring tag = L"t1";  // short enough to need no allocation of its own
        HRESULT hr = S_OK;
        try {
            hr = registry.MergeCommandFile(commandFile, tag);
            if (SUCCEEDED(hr)) hr = registry.LoadEnableBlock(blockFile, L"t1");
        } catch (const std::bad_alloc&) {
            ExpectWholeEntries(registry, L"t1");
            throw;
        }
        // A reader that turns the failure into its own status is a failure too, never success
        // with entries missing.
        ExpectWholeEntries(registry, L"t1");
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(registry.GetCommandNames().size(), 2u);
            EXPECT_EQ(registry.GetAllEnableBlock().size(), 3u);
        }
        EXPECT_EQ(registry.RemoveCommandFile(std::wstring(L"t1")), S_OK);
        EXPECT_TRUE(registry.GetCommandNames().empty());
    });
    EXPECT_GT(failedRuns, 5);
    EXPECT_EQ(g_liveAllocations.load(), before);
    NyxSetUILanguage(0);
}
