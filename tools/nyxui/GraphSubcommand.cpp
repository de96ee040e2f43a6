// nyxui graph: the rule graph as DOT, as JSON, or rendered to SVG by Graphviz's dot: relations,
// reversed nested items and the origin of each file shown.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "authoring/RuleGraph.h"
#include "host/StringHelper.h"
#include "config/NYXUICommands.h"
#include "tools/nyxui/AuthoringSubcommands.h"
#include "tools/nyxui/JsonLine.h"
#include "tools/nyxui/ToolError.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that dot runs with
// nyxui's own environment.
extern char** environ;

namespace {

const char* KindName(CRuleGraphNode::Kind kind)
{
    switch (kind) {
    case CRuleGraphNode::Command: return "command";
    case CRuleGraphNode::Block: return "block";
    case CRuleGraphNode::Missing: return "missing";
    }
    // Only a value outside the enumerators gets here.
    return "?";
}

// Runs "dot -Tsvg -o FILE" with the DOT text on its standard input. The file name goes to dot
// as one argument, never through a shell.
void RenderSvg(const std::string& dot, const std::string& svgFile)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw CToolError(std::string("cannot run dot: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads the pipe as its standard input. It must also close its copy of the write
    // end, or dot would never see the end of its input and would wait for ever.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The argument array takes pointers to writable characters, so each argument lives in a string
    // of its own until the spawn call has returned.
    std::string program = "dot", format = "-Tsvg", output = "-o";
    std::string file = svgFile;
    char* argv[] = {program.data(), format.data(), output.data(), file.data(), nullptr};
    pid_t child = 0;
    // Spawned before SIGPIPE is ignored below: an ignored signal stays ignored across exec, so the
    // other order would pass that setting on to dot.
    const int spawned = posix_spawnp(&child, "dot", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    // posix_spawnp returns the error number itself, which is why the message uses `spawned` and
    // not errno.
    if (spawned != 0) {
        ::close(pipeFds[1]);
        throw CToolError("cannot run dot (Graphviz) for --svg: " + std::string(std::strerror(spawned)) +
                         "; install graphviz, or write the DOT text to a file without --svg");
    }
    // A dot that ends before it has read everything must not kill nyxui with SIGPIPE: the
    // write then fails with EPIPE and dot's exit status tells what went wrong.
    struct sigaction ignorePipe {};
    struct sigaction previous {};
    ignorePipe.sa_handler = SIG_IGN;
    sigemptyset(&ignorePipe.sa_mask);
    ::sigaction(SIGPIPE, &ignorePipe, &previous);
    std::size_t written = 0;
    while (written < dot.size()) {
        // A pipe may take only part of the text. If 65536 of 100000 bytes are written, the next
        // round starts at offset 65536 with 34464 left.
        const ssize_t n = ::write(pipeFds[1], dot.data() + written, dot.size() - written);
        // A signal that interrupts the write before any byte was taken is no failure, so the same
        // part is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(pipeFds[1]);
    ::sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    // Waiting comes after the write end is closed, because dot needs the end of its input to
    // finish. An interrupted wait is repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status has a meaning only for a child that exited by itself; one ended by a signal
    // is reported as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw CToolError("dot could not render '" + svgFile + "' (exit status " +
                         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
}

}  // namespace

int RunGraphSubcommand(const CGlobalOptions& options, const std::optional<std::string>& svgFile, std::ostream& out)
{
    CHostSession session(options);
    // Takes the place of a missing registry, so that the output is then a graph without rules, not
    // an error.
    CNYXUICommands empty;
    const CNYXUICommands* registry = session.GetEngine().GetRegistry();
    const CRuleGraph graph = CRuleGraph::Of(registry ? *registry : empty);

    // The file wins over --json, and nothing goes to `out` in this case.
    if (svgFile) {
        RenderSvg(graph.ToDot(), *svgFile);
        return 0;
    }
    if (!options.json) {
        out << graph.ToDot();
        return 0;
    }
    CJsonLine line;
    line.StartObject().Key("nodes").StartArray();
    for (const CRuleGraphNode& node : graph.GetNodes()) {
        line.StartObject().Key("id").String(node.id).Key("kind").String(CStringHelper::UTF8ToUnicode(KindName(node.kind)));
        line.Key("name").String(node.name).Key("file");
        if (node.file.empty()) line.Null(); else line.String(node.file);
        line.Key("origin");
        // These marker values mean that there is nothing to name, so null is written and no word
        // is asked for.
        if (node.origin == CRuleGraphNode::NoFile) line.Null();
        else line.String(CStringHelper::UTF8ToUnicode(CRuleGraph::OriginWord(node.origin)));
        line.Key("relation");
        if (node.relation == CRuleGraphNode::NotABlock) line.Null();
        else line.String(CStringHelper::UTF8ToUnicode(CRuleGraph::RelationWord(node.relation)));
        line.EndObject();
    }
    line.EndArray().Key("edges").StartArray();
    for (const CRuleGraphEdge& edge : graph.GetEdges()) {
        line.StartObject().Key("from").String(edge.from).Key("to").String(edge.to).Key("item");
        // A negative item means that the edge comes from no item. Item 0 is a real index and is
        // written as 0.
        if (edge.item >= 0) line.Int(edge.item); else line.Null();
        line.Key("dangling").Bool(edge.dangling).Key("cycle").Bool(edge.cycle).Key("reversed").Bool(edge.reversed);
        line.EndObject();
    }
    line.EndArray().EndObject();
    out << line.Text() << '\n';
    return 0;
}
