// Fuzzes the registry with arbitrary command files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/AutoClean.h"
#include "config/NYXUICommands.h"
#include "host/NYXException.h"
#include "platform/TextConvert.h"
#include "FuzzInputFile.h"

// Loads the fuzzed bytes as a command file into a fresh registry, then queries each command and
// enable block found there before asking for the file's removal by its tag. Results are discarded:
// a run fails by crashing, leaking or letting an exception other than CNYXException escape.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CNYXUICommands registry;
    std::wstring tag;
    {
        // The temporary file lasts only for this block, so the queries below run after its
        // deletion.
        const CFuzzInputFile file(data, size);
        if (!file.Ok()) return 0;
        // Any status is a fine answer to a fuzzed file; only crashes and leaks are faults.
        (void)registry.MergeCommandFile(file.Path(), tag);
        (void)registry.LoadEnableBlock(file.Path(), std::wstring());
    }

    for (const std::wstring& name : registry.GetCommandNames()) {
        try {
            std::list<CProcedureBody*> bodies;
            // Given the list's address before the list is filled, the guard also covers bodies
            // added ahead of a throw.
            CListAutoClean<CProcedureBody> guard(&bodies);
            registry.GetExecutionProcedureBodies(name, bodies);
            for (CProcedureBody* body : bodies) (void)body->GetInternalBodyType();
            CNYXUICommandEnableBlock* block = nullptr;
            registry.GetEnableBlock(name, block);
        } catch (const CNYXException&) {
        }
    }
    for (const auto& entry : registry.GetAllEnableBlock()) {
        // With one try per entry, a CNYXException from one block still leaves the remaining blocks
        // to be queried.
        try {
            std::list<CNYXUICommandEnableItemBlock*> items = entry.second->GetEnableItems();
            CListAutoClean<CNYXUICommandEnableItemBlock> guard(&items);
            for (CNYXUICommandEnableItemBlock* item : items) {
                CNYXUICommandEnableBlock* child = nullptr;
                (void)registry.GetChildEnableBlock(item, child);
            }
        } catch (const CNYXException&) {
        }
    }
    (void)registry.RemoveCommandFile(tag);
    return 0;
}
