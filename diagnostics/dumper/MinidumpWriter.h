// CMinidumpWriter: lays a process snapshot out as a minidump file.
//
// Invariant: the file is built whole in memory, header and stream directory first, every
// stream and blob after them at an 8-byte aligned offset; nothing is written to disk here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/dumper/MinidumpFormat.h"
#include "diagnostics/dumper/ProcessSnapshot.h"

namespace nyxdump {

class CMinidumpWriter {
public:
    // `snapshot` must outlive the writer.
    explicit CMinidumpWriter(const CProcessSnapshot& snapshot);
    CMinidumpWriter(const CMinidumpWriter&) = delete;
    CMinidumpWriter& operator=(const CMinidumpWriter&) = delete;

    // Builds the file: header, system information, thread list, module list, memory list,
    // misc information and the Linux maps and status streams. False, with `error` set, when
    // the file would not fit the format's 32-bit offsets.
    bool Build(std::string& error);
    const std::vector<std::uint8_t>& Bytes() const noexcept { return m_bytes; }

private:
    // Appends `size` bytes at the next aligned offset; returns their location.
    LocationDescriptor Append(const void* data, std::size_t size);
    // Appends a MINIDUMP_STRING (byte length, UTF-16 text, terminator); returns its offset.
    std::uint32_t AppendString(const std::string& utf8);
    LocationDescriptor WriteSystemInfo();
    LocationDescriptor WriteThreadList(std::vector<MemoryDescriptor>& stacks);
    LocationDescriptor WriteModuleList();
    LocationDescriptor WriteMemoryList(const std::vector<MemoryDescriptor>& stacks);
    LocationDescriptor WriteMiscInfo();

    const CProcessSnapshot& m_snapshot;
    std::vector<std::uint8_t> m_bytes;
    bool m_overflow = false;
};

}  // namespace nyxdump
