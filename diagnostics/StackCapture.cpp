// CStackCapture: walking the raising thread's stack with libunwind and naming each frame
// with elfutils (module, raw symbol name, source file and line).
//
// Invariant: the walk runs on the helper thread while the raising thread is blocked in its
// wait, below the frame that captured the context; the frames from that one outwards do not
// change until the helper has ended.
#include "diagnostics/StackCapture.h"

#define UNW_LOCAL_ONLY
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <libunwind.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <type_traits>
#include <vector>

#include "platform/TextConvert.h"
#include "platform/Thread.h"

static_assert(std::is_same<unw_context_t, ucontext_t>::value, "libunwind's x86_64 context is ucontext_t");

namespace {

// Guards the walk against a stack whose frames loop; real stacks are far shallower.
constexpr int kMaxFrames = 100000;

// Symbols come from the process's own modules and their separate debug files.
const Dwfl_Callbacks g_symbolCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

std::string ToLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string ModuleNameFromPath(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    for (std::size_t at = name.find(".so"); at != std::string::npos; at = name.find(".so", at + 1)) {
        if (at > 0 && (at + 3 == name.size() || name[at + 3] == '.')) return name.substr(0, at);
    }
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

CStackCapture::CStackCapture()
    : m_hProcess(nullptr),
      m_hThread(nullptr),
      m_bSymInitialized(FALSE),
      m_bOutOfMemory(false),
      m_pDwfl(nullptr),
      m_context(),
      m_bHasContext(false)
{
}

CStackCapture::~CStackCapture()
{
    if (m_hThread) CloseHandle(m_hThread);
    m_hThread = nullptr;
    if (m_bSymInitialized) {
        ProcessHandle();
        m_bSymInitialized = FALSE;
        dwfl_end(m_pDwfl);
        m_pDwfl = nullptr;
    }
}

HANDLE CStackCapture::ProcessHandle()
{
    if (!m_hProcess) m_hProcess = GetCurrentProcess();
    return m_hProcess;
}

BOOL CStackCapture::InitSymbolEngine()
{
    if (!ProcessHandle() || m_bSymInitialized) return m_bSymInitialized;
    Dwfl* session = dwfl_begin(&g_symbolCallbacks);
    if (session) {
        dwfl_report_begin(session);
        const int reported = dwfl_linux_proc_report(session, ::getpid());
        if (dwfl_report_end(session, nullptr, nullptr) != 0 || reported != 0) {
            dwfl_end(session);
            session = nullptr;
        }
    }
    m_pDwfl = session;
    m_bSymInitialized = session ? TRUE : FALSE;
    if (m_bSymInitialized) m_setStopFrames.insert(std::make_pair(std::string("nyxcoreservice"), std::string("nyxrespond")));
    return m_bSymInitialized;
}

bool CStackCapture::IsStopFrame(const std::string& module, const std::string& function)
{
    if (module.empty()) return false;
    const std::string moduleKey = ToLowerAscii(module);
    const std::string functionKey = ToLowerAscii(function);
    if (m_setStopFrames.count(std::make_pair(moduleKey, functionKey))) return true;
    return moduleKey.size() > 3 && moduleKey.compare(0, 3, "lib") == 0 &&
           m_setStopFrames.count(std::make_pair(moduleKey.substr(3), functionKey)) != 0;
}

namespace {

// A call that the compiler inlined: the inlined function's name and the place of its call.
struct CInlinedCall {
    std::string name;  // empty when it has none a trace can show
    std::string callFile;
    unsigned callLine = 0;
};

// What the debug information says of an instruction.
struct CFrameScopes {
    bool covered = false;             // a compilation unit's ranges hold the instruction
    std::vector<CInlinedCall> calls;  // the calls inlined there, innermost first
};

// The name of the function a symbol belongs to: GCC moves the rarely run part of a function
// (where it raises, for one) into a symbol of its own named "<function>.cold" or
// "<function>.cold.<n>", and a trace names the function.
std::string WithoutColdSuffix(const std::string& symbol)
{
    const std::size_t cold = symbol.rfind(".cold");
    if (cold == std::string::npos || cold == 0) return symbol;
    std::size_t end = cold + 5;
    if (end < symbol.size() && symbol[end] == '.') {
        std::size_t digits = end + 1;
        while (digits < symbol.size() && symbol[digits] >= '0' && symbol[digits] <= '9') ++digits;
        if (digits == end + 1) return symbol;
        end = digits;
    }
    return end == symbol.size() ? symbol.substr(0, cold) : symbol;
}

// The linkage (mangled) name that the symbol table would give, or the plain name of a
// function that has none when that name is one word (a trace line's function part holds no
// space); null otherwise.
const char* ScopeName(Dwarf_Die* scope)
{
    Dwarf_Attribute attribute;
    if (dwarf_attr_integrate(scope, DW_AT_linkage_name, &attribute))
        if (const char* name = dwarf_formstring(&attribute)) return name;
    const char* name = dwarf_diename(scope);
    return name && *name && !std::strchr(name, ' ') ? name : nullptr;
}

CFrameScopes ScopesAt(Dwfl_Module* module, Dwarf_Addr address)
{
    CFrameScopes frame;
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
    if (!unit) return frame;
    // The innermost scope at the address, then the scopes that contain it in the concrete
    // function (dwarf_getscopes goes on through an inlined function's abstract definition
    // instead, which knows nothing of where it was inlined).
    Dwarf_Die* inner = nullptr;
    const int innerCount = dwarf_getscopes(unit, address - bias, &inner);
    if (innerCount <= 0) return frame;
    frame.covered = true;
    Dwarf_Die* scopes = nullptr;
    const int count = dwarf_getscopes_die(&inner[0], &scopes);
    std::free(inner);
    if (count <= 0) return frame;
    Dwarf_Files* files = nullptr;
    std::size_t fileCount = 0;
    if (dwarf_getsrcfiles(unit, &files, &fileCount) != 0) files = nullptr;
    for (int i = 0; i < count; ++i) {
        Dwarf_Die* scope = &scopes[i];
        const int tag = dwarf_tag(scope);
        if (tag == DW_TAG_subprogram) break;
        if (tag != DW_TAG_inlined_subroutine) continue;
        CInlinedCall call;
        if (const char* name = ScopeName(scope)) call.name = name;
        Dwarf_Attribute attribute;
        Dwarf_Word value = 0;
        if (dwarf_formudata(dwarf_attr(scope, DW_AT_call_line, &attribute), &value) == 0)
            call.callLine = static_cast<unsigned>(value);
        if (files && dwarf_formudata(dwarf_attr(scope, DW_AT_call_file, &attribute), &value) == 0 && value < fileCount)
            if (const char* file = dwarf_filesrc(files, value, nullptr, nullptr)) call.callFile = file;
        frame.calls.push_back(std::move(call));
    }
    std::free(scopes);
    return frame;
}

void WritePlace(std::ostream& stream, const std::string& file, unsigned line)
{
    if (!file.empty()) stream << " at " << file << ":" << line;
}

}  // namespace

bool CStackCapture::FormatFrame(std::ostream& stream, HANDLE process, DWORD64 address)
{
    (void)process;  // one process only: the session covers this process's modules
    Dwfl_Module* module = m_pDwfl ? dwfl_addrmodule(m_pDwfl, address) : nullptr;

    std::string moduleName;
    if (module) {
        const char* path = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        moduleName = ModuleNameFromPath(path ? path : "");
    }
    const std::string modulePart = module ? moduleName + "!" : std::string("<no module>!");

    // What the debug information knows of the instruction. A line is only taken from a unit
    // that holds the instruction: the line table would otherwise answer with the nearest
    // line of some other unit (startup code has no debug information of its own).
    CFrameScopes scopes;
    if (module) scopes = ScopesAt(module, address);
    std::string file;
    unsigned lineNumber = 0;
    Dwfl_Line* line = module ? dwfl_module_getsrc(module, address) : nullptr;
    if (line && scopes.covered) {
        int number = 0;
        if (const char* name = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
            file = name;
            lineNumber = static_cast<unsigned>(number);
        }
    }

    // A call the compiler inlined gets a line of its own, as if it were a frame, placed at
    // the instruction (the innermost one) or at the call of the one inside it; the function
    // the frame belongs to comes last.
    for (const CInlinedCall& call : scopes.calls) {
        if (!call.name.empty()) {
            stream << modulePart << call.name;
            WritePlace(stream, file, lineNumber);
            if (IsStopFrame(moduleName, call.name)) return false;
            stream << '\n';
        }
        file = call.callFile;
        lineNumber = call.callLine;
    }

    std::string functionName;
    stream << modulePart;
    const char* symbol = module ? dwfl_module_addrname(module, address) : nullptr;
    if (symbol) {
        functionName = WithoutColdSuffix(symbol);
        stream << functionName;
    } else {
        stream << "<no symbol>" << "error:" << static_cast<unsigned>(dwfl_errno());
    }
    WritePlace(stream, file, lineNumber);
    return !IsStopFrame(moduleName, functionName);
}

void CStackCapture::WalkStack()
{
    m_strStackTrace.clear();
    unw_cursor_t cursor;
    if (!m_bHasContext || unw_init_local(&cursor, &m_context) != 0) return;

    const HANDLE process = ProcessHandle();
    std::ostringstream stream;
    bool first = true;
    // The innermost frame, a signal trampoline and the frame a signal interrupted hold the
    // address of an instruction itself; every other frame holds a return address, which may
    // already lie in the next line or function, so it is looked up one byte back, inside the
    // call.
    bool exactAddress = true;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        unw_word_t ip = 0;
        unw_word_t cfa = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0) break;
        if (unw_get_reg(&cursor, UNW_X86_64_CFA, &cfa) != 0) cfa = 0;
        const bool signalFrame = unw_is_signal_frame(&cursor) > 0;
        if (cfa != 0) {
            if (!first) stream << '\n';
            first = false;
            if (!FormatFrame(stream, process, exactAddress || signalFrame ? ip : ip - 1)) break;
        }
        exactAddress = signalFrame;
        if (unw_step(&cursor) <= 0) break;
    }
    m_strStackTrace = Utf8ToWide(stream.str());
}

DWORD WalkThreadProc(void* parameter)
{
    auto* capture = static_cast<CStackCapture*>(parameter);
    try {
        capture->WalkStack();
    } catch (const std::bad_alloc&) {
        capture->m_strStackTrace.clear();
        capture->m_bOutOfMemory = true;
    }
    return 0;
}
