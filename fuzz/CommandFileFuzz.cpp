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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    char path[] = "/tmp/nyx-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);

    CNYXUICommands registry;
    std::wstring tag;
    // Any status is a fine answer to a fuzzed file; only crashes and leaks are faults.
    (void)registry.MergeCommandFile(CString(Utf8ToWide(path)), tag);
    (void)registry.LoadEnableBlock(CString(Utf8ToWide(path)), std::wstring());
    unlink(path);

    for (const std::wstring& name : registry.GetCommandNames()) {
        try {
            std::list<CProcedureBody*> bodies;
            CListAutoClean<CProcedureBody> guard(&bodies);
            registry.GetExecutionProcedureBodies(name, bodies);
            for (CProcedureBody* body : bodies) (void)body->GetInternalBodyType();
            CNYXUICommandEnableBlock* block = nullptr;
            registry.GetEnableBlock(name, block);
        } catch (const CNYXException&) {
        }
    }
    for (const auto& entry : registry.GetAllEnableBlock()) {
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
