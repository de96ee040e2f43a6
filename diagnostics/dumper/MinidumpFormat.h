// The minidump file format as nyxdump writes it: stream types, constants and the packed
// records of the header, the stream directory and the streams.
//
// Invariant: every record is packed to 4 bytes and matches the published layout byte for byte
// (the static_asserts pin the sizes and offsets that readers depend on); fields are
// little-endian, which is the byte order of the only target, x86_64.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nyxdump {

constexpr std::uint32_t kMinidumpSignature = 0x504D444Du;  // "MDMP"
constexpr std::uint32_t kMinidumpVersion = 0xA793u;

// Stream types of the directory.
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kMemoryListStream = 5;
constexpr std::uint32_t kSystemInfoStream = 7;
constexpr std::uint32_t kMiscInfoStream = 15;
// The Linux text streams, numbered as Breakpad numbers them (debuggers read them by number).
constexpr std::uint32_t kLinuxCpuInfoStream = 0x47670003u;     // text of /proc/cpuinfo
constexpr std::uint32_t kLinuxProcStatusStream = 0x47670004u;  // text of /proc/PID/status
constexpr std::uint32_t kLinuxMapsStream = 0x47670009u;        // text of /proc/PID/maps

constexpr std::uint16_t kProcessorArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformIdLinux = 0x8201u;
constexpr std::uint8_t kProductTypeWorkstation = 1;

// CONTEXT_AMD64 and its parts; a full context carries control, integer, segment and
// floating-point registers.
constexpr std::uint32_t kContextAmd64 = 0x00100000u;
constexpr std::uint32_t kContextAmd64Full = kContextAmd64 | 0x1u | 0x2u | 0x4u | 0x8u;

// CodeView record of an ELF module: this signature followed by the GNU build id bytes.
constexpr std::uint32_t kCvSignatureElfBuildId = 0x4270454Cu;  // "BpEL"

constexpr std::uint32_t kMiscInfoProcessId = 0x1u;  // MINIDUMP_MISC1_PROCESS_ID

#pragma pack(push, 4)

struct LocationDescriptor {
    std::uint32_t DataSize;
    std::uint32_t Rva;
};

struct Header {
    std::uint32_t Signature;
    std::uint32_t Version;
    std::uint32_t NumberOfStreams;
    std::uint32_t StreamDirectoryRva;
    std::uint32_t CheckSum;
    std::uint32_t TimeDateStamp;
    std::uint64_t Flags;  // the dump type; 0 is MiniDumpNormal
};

struct Directory {
    std::uint32_t StreamType;
    LocationDescriptor Location;
};

struct MemoryDescriptor {
    std::uint64_t StartOfMemoryRange;
    LocationDescriptor Memory;
};

struct Thread {
    std::uint32_t ThreadId;
    std::uint32_t SuspendCount;
    std::uint32_t PriorityClass;
    std::uint32_t Priority;
    std::uint64_t Teb;
    MemoryDescriptor Stack;
    LocationDescriptor ThreadContext;
};

struct FixedFileInfo {
    std::uint32_t Fields[13];
};

struct Module {
    std::uint64_t BaseOfImage;
    std::uint32_t SizeOfImage;
    std::uint32_t CheckSum;
    std::uint32_t TimeDateStamp;
    std::uint32_t ModuleNameRva;
    FixedFileInfo VersionInfo;
    LocationDescriptor CvRecord;
    LocationDescriptor MiscRecord;
    std::uint64_t Reserved0;
    std::uint64_t Reserved1;
};

struct X86CpuInfo {
    std::uint32_t VendorId[3];
    std::uint32_t VersionInformation;
    std::uint32_t FeatureInformation;
    std::uint32_t AMDExtendedCpuFeatures;
};

struct SystemInfo {
    std::uint16_t ProcessorArchitecture;
    std::uint16_t ProcessorLevel;
    std::uint16_t ProcessorRevision;
    std::uint8_t NumberOfProcessors;
    std::uint8_t ProductType;
    std::uint32_t MajorVersion;
    std::uint32_t MinorVersion;
    std::uint32_t BuildNumber;
    std::uint32_t PlatformId;
    std::uint32_t CSDVersionRva;
    std::uint16_t SuiteMask;
    std::uint16_t Reserved2;
    X86CpuInfo Cpu;
};

struct MiscInfo {
    std::uint32_t SizeOfInfo;
    std::uint32_t Flags1;
    std::uint32_t ProcessId;
    std::uint32_t ProcessCreateTime;
    std::uint32_t ProcessUserTime;
    std::uint32_t ProcessKernelTime;
};

struct M128A {
    std::uint64_t Low;
    std::uint64_t High;
};

// The AMD64 CONTEXT. FltSave is the FXSAVE image, the layout PTRACE_GETFPREGS returns.
struct ContextAmd64 {
    std::uint64_t P1Home, P2Home, P3Home, P4Home, P5Home, P6Home;
    std::uint32_t ContextFlags;
    std::uint32_t MxCsr;
    std::uint16_t SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
    std::uint32_t EFlags;
    std::uint64_t Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
    std::uint64_t Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
    std::uint64_t R8, R9, R10, R11, R12, R13, R14, R15;
    std::uint64_t Rip;
    std::uint8_t FltSave[512];
    M128A VectorRegister[26];
    std::uint64_t VectorControl;
    std::uint64_t DebugControl;
    std::uint64_t LastBranchToRip;
    std::uint64_t LastBranchFromRip;
    std::uint64_t LastExceptionToRip;
    std::uint64_t LastExceptionFromRip;
};

#pragma pack(pop)

static_assert(sizeof(Header) == 32, "MINIDUMP_HEADER");
static_assert(sizeof(Directory) == 12, "MINIDUMP_DIRECTORY");
static_assert(sizeof(MemoryDescriptor) == 16, "MINIDUMP_MEMORY_DESCRIPTOR");
static_assert(sizeof(Thread) == 48, "MINIDUMP_THREAD");
static_assert(sizeof(Module) == 108, "MINIDUMP_MODULE");
static_assert(sizeof(SystemInfo) == 56, "MINIDUMP_SYSTEM_INFO");
static_assert(sizeof(MiscInfo) == 24, "MINIDUMP_MISC_INFO");
static_assert(sizeof(ContextAmd64) == 1232, "CONTEXT (AMD64)");
static_assert(offsetof(ContextAmd64, ContextFlags) == 0x30, "CONTEXT.ContextFlags");
static_assert(offsetof(ContextAmd64, Rax) == 0x78, "CONTEXT.Rax");
static_assert(offsetof(ContextAmd64, Rip) == 0xF8, "CONTEXT.Rip");
static_assert(offsetof(ContextAmd64, FltSave) == 0x100, "CONTEXT.FltSave");
static_assert(offsetof(ContextAmd64, VectorRegister) == 0x300, "CONTEXT.VectorRegister");

}  // namespace nyxdump
