// CMinidumpWriter: the streams of the minidump, in the layout debuggers read (lldb's
// minidump reader among them).
//
// Invariant: the thread list's stack descriptors and the memory list point at the same
// copied stack bytes, as Windows' own writer does.
#include "diagnostics/dumper/MinidumpWriter.h"

#include <cpuid.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace nyxdump {
namespace {

// UTF-8 to UTF-16; bytes that are not valid UTF-8 become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else {
            const std::size_t need = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
            if (need && lead < 0xF5 && i + need <= text.size()) {
                std::uint32_t value = lead & (0x7F >> need);
                bool valid = true;
                for (std::size_t k = 1; k < need; ++k) {
                    const auto next = static_cast<unsigned char>(text[i + k]);
                    if ((next & 0xC0) != 0x80) valid = false;
                    value = (value << 6) | (next & 0x3F);
                }
                const std::uint32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                if (valid && value >= minimum && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
                    code = value;
                    length = need;
                }
            }
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

ContextAmd64 MakeContext(const ThreadSnapshot& thread)
{
    const user_regs_struct& r = thread.regs;
    ContextAmd64 context{};
    context.ContextFlags = kContextAmd64Full;
    context.MxCsr = thread.fpregs.mxcsr;
    context.SegCs = static_cast<std::uint16_t>(r.cs);
    context.SegDs = static_cast<std::uint16_t>(r.ds);
    context.SegEs = static_cast<std::uint16_t>(r.es);
    context.SegFs = static_cast<std::uint16_t>(r.fs);
    context.SegGs = static_cast<std::uint16_t>(r.gs);
    context.SegSs = static_cast<std::uint16_t>(r.ss);
    context.EFlags = static_cast<std::uint32_t>(r.eflags);
    context.Rax = r.rax;
    context.Rcx = r.rcx;
    context.Rdx = r.rdx;
    context.Rbx = r.rbx;
    context.Rsp = r.rsp;
    context.Rbp = r.rbp;
    context.Rsi = r.rsi;
    context.Rdi = r.rdi;
    context.R8 = r.r8;
    context.R9 = r.r9;
    context.R10 = r.r10;
    context.R11 = r.r11;
    context.R12 = r.r12;
    context.R13 = r.r13;
    context.R14 = r.r14;
    context.R15 = r.r15;
    context.Rip = r.rip;
    static_assert(sizeof(thread.fpregs) == sizeof(context.FltSave), "FXSAVE image");
    std::memcpy(context.FltSave, &thread.fpregs, sizeof context.FltSave);
    return context;
}

// "6.1.2-foo" gives 6, 1, 2; missing parts stay 0.
void ParseKernelRelease(const char* release, std::uint32_t (&parts)[3])
{
    const char* at = release;
    for (std::uint32_t& part : parts) {
        char* end = nullptr;
        part = static_cast<std::uint32_t>(std::strtoul(at, &end, 10));
        if (end == at || *end != '.') break;
        at = end + 1;
    }
}

}  // namespace

CMinidumpWriter::CMinidumpWriter(const CProcessSnapshot& snapshot) : m_snapshot(snapshot) {}

LocationDescriptor CMinidumpWriter::Append(const void* data, std::size_t size)
{
    const std::size_t at = (m_bytes.size() + 7) & ~std::size_t{7};
    if (at + size > std::numeric_limits<std::uint32_t>::max()) {
        m_overflow = true;
        return LocationDescriptor{0, 0};
    }
    m_bytes.resize(at + size);
    if (size) std::memcpy(m_bytes.data() + at, data, size);
    return LocationDescriptor{static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(at)};
}

std::uint32_t CMinidumpWriter::AppendString(const std::string& utf8)
{
    const std::u16string text = Utf8ToUtf16(utf8);
    std::vector<std::uint8_t> blob(4 + (text.size() + 1) * 2, 0);
    const auto byteLength = static_cast<std::uint32_t>(text.size() * 2);
    std::memcpy(blob.data(), &byteLength, 4);
    std::memcpy(blob.data() + 4, text.data(), text.size() * 2);
    return Append(blob.data(), blob.size()).Rva;
}

LocationDescriptor CMinidumpWriter::WriteSystemInfo()
{
    SystemInfo info{};
    info.ProcessorArchitecture = kProcessorArchitectureAmd64;
    info.ProductType = kProductTypeWorkstation;
    info.PlatformId = kPlatformIdLinux;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    info.NumberOfProcessors = static_cast<std::uint8_t>(processors > 255 ? 255 : processors < 1 ? 1 : processors);

    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        info.Cpu.VendorId[0] = ebx;
        info.Cpu.VendorId[1] = edx;
        info.Cpu.VendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        const unsigned family = (eax >> 8) & 0xF;
        const unsigned model = (eax >> 4) & 0xF;
        const unsigned extendedModel = (eax >> 16) & 0xF;
        info.ProcessorLevel = static_cast<std::uint16_t>(family == 0xF ? family + ((eax >> 20) & 0xFF) : family);
        const unsigned fullModel = family == 0x6 || family == 0xF ? model | (extendedModel << 4) : model;
        info.ProcessorRevision = static_cast<std::uint16_t>((fullModel << 8) | (eax & 0xF));
        info.Cpu.VersionInformation = eax;
        info.Cpu.FeatureInformation = edx;
    }
    if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) info.Cpu.AMDExtendedCpuFeatures = edx;

    std::string csd = "Linux";
    utsname names{};
    if (::uname(&names) == 0) {
        std::uint32_t version[3] = {0, 0, 0};
        ParseKernelRelease(names.release, version);
        info.MajorVersion = version[0];
        info.MinorVersion = version[1];
        info.BuildNumber = version[2];
        csd = std::string(names.sysname) + " " + names.release + " " + names.version + " " + names.machine;
    }
    info.CSDVersionRva = AppendString(csd);
    return Append(&info, sizeof info);
}

LocationDescriptor CMinidumpWriter::WriteThreadList(std::vector<MemoryDescriptor>& stacks)
{
    const auto& threads = m_snapshot.Threads();
    std::vector<Thread> records;
    for (const ThreadSnapshot& snapshot : threads) {
        Thread record{};
        record.ThreadId = static_cast<std::uint32_t>(snapshot.tid);
        record.Teb = snapshot.regs.fs_base;
        const ContextAmd64 context = MakeContext(snapshot);
        record.ThreadContext = Append(&context, sizeof context);
        if (!snapshot.stack.empty()) {
            record.Stack.StartOfMemoryRange = snapshot.stackStart;
            record.Stack.Memory = Append(snapshot.stack.data(), snapshot.stack.size());
            stacks.push_back(record.Stack);
        }
        records.push_back(record);
    }
    std::vector<std::uint8_t> blob(4 + records.size() * sizeof(Thread));
    const auto count = static_cast<std::uint32_t>(records.size());
    std::memcpy(blob.data(), &count, 4);
    if (!records.empty()) std::memcpy(blob.data() + 4, records.data(), records.size() * sizeof(Thread));
    return Append(blob.data(), blob.size());
}

LocationDescriptor CMinidumpWriter::WriteModuleList()
{
    std::vector<Module> records;
    for (const ModuleSnapshot& snapshot : m_snapshot.Modules()) {
        Module record{};
        record.BaseOfImage = snapshot.base;
        record.SizeOfImage = static_cast<std::uint32_t>(std::min<std::uint64_t>(snapshot.size, 0xFFFFFFFFu));
        record.ModuleNameRva = AppendString(snapshot.path);
        if (!snapshot.buildId.empty()) {
            std::vector<std::uint8_t> cv(4 + snapshot.buildId.size());
            std::memcpy(cv.data(), &kCvSignatureElfBuildId, 4);
            std::memcpy(cv.data() + 4, snapshot.buildId.data(), snapshot.buildId.size());
            record.CvRecord = Append(cv.data(), cv.size());
        }
        records.push_back(record);
    }
    std::vector<std::uint8_t> blob(4 + records.size() * sizeof(Module));
    const auto count = static_cast<std::uint32_t>(records.size());
    std::memcpy(blob.data(), &count, 4);
    if (!records.empty()) std::memcpy(blob.data() + 4, records.data(), records.size() * sizeof(Module));
    return Append(blob.data(), blob.size());
}

LocationDescriptor CMinidumpWriter::WriteMemoryList(const std::vector<MemoryDescriptor>& stacks)
{
    std::vector<std::uint8_t> blob(4 + stacks.size() * sizeof(MemoryDescriptor));
    const auto count = static_cast<std::uint32_t>(stacks.size());
    std::memcpy(blob.data(), &count, 4);
    if (!stacks.empty()) std::memcpy(blob.data() + 4, stacks.data(), stacks.size() * sizeof(MemoryDescriptor));
    return Append(blob.data(), blob.size());
}

LocationDescriptor CMinidumpWriter::WriteMiscInfo()
{
    MiscInfo info{};
    info.SizeOfInfo = sizeof info;
    info.Flags1 = kMiscInfoProcessId;
    info.ProcessId = static_cast<std::uint32_t>(m_snapshot.Pid());
    return Append(&info, sizeof info);
}

bool CMinidumpWriter::Build(std::string& error)
{
    m_bytes.clear();
    m_overflow = false;
    // The CPU information stream is left out when /proc/cpuinfo could not be read.
    const bool withCpuInfo = !m_snapshot.CpuInfoText().empty();
    const std::uint32_t streamCount = withCpuInfo ? 8 : 7;
    Header header{};
    header.Signature = kMinidumpSignature;
    header.Version = kMinidumpVersion;
    header.NumberOfStreams = streamCount;
    header.StreamDirectoryRva = sizeof(Header);
    header.TimeDateStamp = static_cast<std::uint32_t>(std::time(nullptr));
    Append(&header, sizeof header);
    std::vector<Directory> directory(streamCount);
    const LocationDescriptor directoryAt = Append(directory.data(), directory.size() * sizeof(Directory));

    std::vector<MemoryDescriptor> stacks;
    directory[0] = Directory{kSystemInfoStream, WriteSystemInfo()};
    directory[1] = Directory{kThreadListStream, WriteThreadList(stacks)};
    directory[2] = Directory{kModuleListStream, WriteModuleList()};
    directory[3] = Directory{kMemoryListStream, WriteMemoryList(stacks)};
    directory[4] = Directory{kMiscInfoStream, WriteMiscInfo()};
    directory[5] = Directory{kLinuxMapsStream, Append(m_snapshot.MapsText().data(), m_snapshot.MapsText().size())};
    directory[6] = Directory{kLinuxProcStatusStream,
                             Append(m_snapshot.StatusText().data(), m_snapshot.StatusText().size())};
    if (withCpuInfo)
        directory[7] = Directory{kLinuxCpuInfoStream,
                                 Append(m_snapshot.CpuInfoText().data(), m_snapshot.CpuInfoText().size())};
    if (m_overflow) {
        error = "the dump would exceed 4 GiB";
        m_bytes.clear();
        return false;
    }
    std::memcpy(m_bytes.data() + directoryAt.Rva, directory.data(), directory.size() * sizeof(Directory));
    return true;
}

}  // namespace nyxdump
