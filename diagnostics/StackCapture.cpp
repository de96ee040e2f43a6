// CStackCapture: walking the raising thread's stack with libunwind and naming each frame
// with elfutils (module, raw symbol name, source file and line).
//
// Invariant: the walk runs on the helper thread while the raising thread is parked in its
// wait loop, in or below the frame that captured the context; the frames from that one
// outwards do not change until the helper has ended.
#include "diagnostics/StackCapture.h"

#define UNW_LOCAL_ONLY
#include <elfutils/libdwfl.h>
#include <libunwind.h>
#include <unistd.h>

#include <new>
#include <sstream>
#include <type_traits>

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

bool CStackCapture::FormatFrame(std::ostream& stream, HANDLE process, DWORD64 address)
{
    (void)process;  // one process only: the session covers this process's modules
    Dwfl_Module* module = m_pDwfl ? dwfl_addrmodule(m_pDwfl, address) : nullptr;

    std::string moduleName;
    if (module) {
        const char* path = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        moduleName = ModuleNameFromPath(path ? path : "");
        stream << moduleName << "!";
    } else {
        stream << "<no module>!";
    }

    std::string functionName;
    const char* symbol = module ? dwfl_module_addrname(module, address) : nullptr;
    if (symbol) {
        functionName = symbol;
        stream << functionName;
    } else {
        stream << "<no symbol>" << "error:" << static_cast<unsigned>(dwfl_errno());
    }

    if (Dwfl_Line* line = module ? dwfl_module_getsrc(module, address) : nullptr) {
        int lineNumber = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr))
            stream << " at " << file << ":" << static_cast<unsigned>(lineNumber);
    }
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
