// nyxui watch: the engine's watch over its command files and enable-block folders, one line
// per dispatch with what it applied and every command's state for the selection afterwards.
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <string>
#include <vector>

#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"
#include "tools/nyxui/WatchSubcommand.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/Selection.h"
#include "tools/nyxui/ToolError.h"
#include "tools/nyxui/UIObjects.h"

namespace {

// The write end of the pipe that SIGINT and SIGTERM write into while the watch runs.
int g_stopWrite = -1;

extern "C" void WriteStopByte(int)
{
    const int saved = errno;
    const char byte = 1;
    // The pipe is non-blocking: when it is full, a stop is pending already.
    (void)!::write(g_stopWrite, &byte, 1);
    errno = saved;
}

// SIGINT and SIGTERM turned into a readable descriptor (a pipe their handler writes into,
// whichever thread of the process takes the signal), so that the loop ends between two
// dispatches rather than in the middle of one. The handlers before are put back at the end.
class CStopSignals {
public:
    CStopSignals()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            throw CToolError(std::string("watch cannot make its stop pipe: ") + std::strerror(errno));
        m_read = ends[0];
        g_stopWrite = ends[1];
        struct sigaction action {};
        action.sa_handler = WriteStopByte;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        (void)::sigaction(SIGINT, &action, &m_previousInt);
        (void)::sigaction(SIGTERM, &action, &m_previousTerm);
    }
    ~CStopSignals()
    {
        (void)::sigaction(SIGINT, &m_previousInt, nullptr);
        (void)::sigaction(SIGTERM, &m_previousTerm, nullptr);
        ::close(g_stopWrite);
        g_stopWrite = -1;
        ::close(m_read);
    }
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    int Descriptor() const noexcept { return m_read; }

private:
    int m_read = -1;
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

const char* StateWord(EnableAnswer answer)
{
    switch (answer) {
    case EnableAnswer::Enabled: return "enabled";
    case EnableAnswer::Disabled: return "disabled";
    case EnableAnswer::Undecided: return "undecided";
    }
    return "undecided";
}

void WriteNames(CJsonLine& line, const char* key, const std::vector<std::wstring>& names)
{
    line.Key(key).StartArray();
    for (const std::wstring& name : names) line.String(name);
    line.EndArray();
}

// "a, b, c", or "-" for none.
std::string NameList(const std::vector<std::wstring>& names)
{
    if (names.empty()) return "-";
    std::string text;
    for (const std::wstring& name : names) {
        if (!text.empty()) text += ", ";
        text += WideToUtf8(name);
    }
    return text;
}

// One dispatch as one line: the report and the states of `refresh`.
void WriteDispatch(std::ostream& out, bool json, const CWatchReport& report, const CEnableRefresh& refresh)
{
    if (json) {
        CJsonLine line;
        line.StartObject().Key("generation").Int(static_cast<std::int64_t>(report.generation));
        line.Key("files").StartArray();
        for (const CWatchFileReport& file : report.files) {
            line.StartObject().Key("path").String(file.path).Key("change").String(FileChangeKindName(file.change));
            line.Key("status").Status(file.status);
            if (FAILED(file.status)) line.Key("reason").String(file.reason);
            line.EndObject();
        }
        line.EndArray();
        WriteNames(line, "commands", report.commands);
        WriteNames(line, "blocks", report.blocks);
        WriteNames(line, "recheck", report.recheck);
        WriteNames(line, "warnings", report.warnings);
        line.Key("states").StartObject();
        for (const CCommandEnableState& state : refresh.commands) {
            line.Key(CJsonLine::Utf8(state.command).c_str());
            line.String(Utf8ToWide(StateWord(state.answer)));
        }
        line.EndObject().EndObject();
        out << line.Text() << '\n';
    } else {
        std::size_t counts[3] = {0, 0, 0};
        for (const CCommandEnableState& state : refresh.commands) ++counts[static_cast<int>(state.answer)];
        out << "generation " << report.generation << ":";
        if (report.files.empty()) out << " no file changed";
        for (std::size_t i = 0; i < report.files.size(); ++i) {
            const CWatchFileReport& file = report.files[i];
            out << (i ? ", " : " ") << WideToUtf8(FileChangeKindName(file.change)) << ' ' << WideToUtf8(file.path);
            if (FAILED(file.status)) out << " (refused: " << WideToUtf8(file.reason) << ")";
        }
        out << "; commands: " << NameList(report.commands) << "; blocks: " << NameList(report.blocks)
            << "; recheck: " << NameList(report.recheck) << "; warnings: " << report.warnings.size()
            << "; enabled " << counts[static_cast<int>(EnableAnswer::Enabled)] << ", disabled "
            << counts[static_cast<int>(EnableAnswer::Disabled)] << ", undecided "
            << counts[static_cast<int>(EnableAnswer::Undecided)] << '\n';
    }
    out.flush();
}

}  // namespace

int RunWatchSubcommand(const CGlobalOptions& options, const std::optional<std::string>& selectionFile,
                       int settleMilliseconds, std::ostream& out, std::ostream& err)
{
    if (settleMilliseconds < 0) throw CToolError("--settle must not be negative");
    const CSelection selection = selectionFile ? CSelection::Read(*selectionFile) : CSelection();
    const CStopSignals stop;
    CHostSession session(options);
    for (const CMergeFailure& failure : session.GetMergeFailures())
        err << "nyxui: note: " << failure.path << " was not merged: " << NyxStatusText(failure.status)
            << '\n';

    CNYXUICommandEngine& engine = session.GetEngine();
    CComPtr<IQvNYXUIElement> parent;
    UIElementRefs elements;
    HRESULT hr = selection.CreateElements(parent, elements);
    if (FAILED(hr)) throw CToolError("watch cannot create the UI elements: " + NyxStatusText(hr));
    // Generation 0: the configuration as the watch found it, once every watch is armed.
    CWatchReport initial;
    hr = engine.StartWatch(initial, std::chrono::milliseconds(settleMilliseconds));
    if (FAILED(hr)) throw CToolError("the watch cannot start: " + NyxStatusText(hr));
    WriteDispatch(out, options.json, initial, engine.RefreshAllEnable(parent, elements));
    for (;;) {
        pollfd descriptors[2] = {{engine.GetWatchDescriptor(), POLLIN, 0}, {stop.Descriptor(), POLLIN, 0}};
        if (poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw CToolError(std::string("watch cannot wait for changes: ") + std::strerror(errno));
        }
        if (descriptors[1].revents != 0) break;
        const CWatchReport report = engine.DispatchWatch();
        if (report.files.empty()) continue;
        WriteDispatch(out, options.json, report, engine.RefreshAllEnable(parent, elements));
    }
    engine.StopWatch();
    return 0;
}
