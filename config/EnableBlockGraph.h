// CEnableBlockGraph: the nesting structure of the registered enable blocks: which block nests
// which through its "enable" items (each edge with the item's index and JSON pointer), the
// blocks that commands name, and the cycles of nesting.
//
// Invariant: built in one pass over the registry as it is at the call, without recursion and
// without evaluating a rule, so a chain or fan of any length is built in time and memory in
// proportion to it. Nodes 0 to GetBlockCount() - 1 are the registered blocks in the
// registry's name order; after them come the names that an item or a command names but no
// file declares (missing nodes), in name order. Edges are grouped by the block that holds
// the item, in item order. Node and edge indexes and the block pointers stay valid while the
// registry is unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CNYXUICommands;
class CNYXUICommandEnableBlock;

class CEnableBlockGraph {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    enum class ENodeKind {
        Block,    // a registered enable block
        Missing,  // a name that an item or a command names and no file declares
    };

    struct Node {
        ENodeKind kind = ENodeKind::Block;
        std::wstring name;
        const CNYXUICommandEnableBlock* block = nullptr;  // the registry's block; null when missing
        std::size_t file = npos;       // index into GetFiles(); npos when missing or unrecorded
        std::size_t firstEdge = 0;     // its nesting edges are [firstEdge, endEdge)
        std::size_t endEdge = 0;
        std::size_t component = npos;  // its strongly connected component (blocks only)
    };

    // One "enable" item of a block: the block that holds it and the node it names.
    struct Edge {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t item = 0;  // index of the item in the block's "EnableItems"
        // The item in the file that registered the block, with the section and member names
        // as that file spells them ("/Enable/B/EnableItems/2").
        std::string pointer;
        bool cycle = false;  // both ends lie in one component that is a cycle
    };

    // A registered command and the block its "Enable" names.
    struct Command {
        std::wstring name;
        std::size_t file = npos;     // index into GetFiles()
        std::size_t target = npos;   // the node "Enable" names (its text, "" when no string); npos without "Enable"
    };

    // The blocks, the commands and the cycles of `registry`.
    static CEnableBlockGraph Of(const CNYXUICommands& registry);
    // The same without the commands: only names that items give become missing nodes.
    static CEnableBlockGraph OfBlocks(const CNYXUICommands& registry);

    const std::vector<Node>& GetNodes() const noexcept { return m_vecNodes; }
    const std::vector<Edge>& GetEdges() const noexcept { return m_vecEdges; }
    const std::vector<Command>& GetCommands() const noexcept { return m_vecCommands; }
    // The files that registered the nodes and commands, as the registry records them.
    const std::vector<std::wstring>& GetFiles() const noexcept { return m_vecFiles; }
    // The file of a node or command: "" for npos.
    const std::wstring& GetFile(std::size_t file) const noexcept;
    std::size_t GetBlockCount() const noexcept { return m_uBlockCount; }

    // The node of the registered block `name` (the registry's lookup: exact), or npos.
    std::size_t FindBlock(const std::wstring& name) const noexcept;
    // The node of `name`, registered or missing, or npos when nothing names it.
    std::size_t FindNode(const std::wstring& name) const noexcept;

    // The components that are cycles (more than one block, or one block that nests itself),
    // each as its blocks in node order, in the order the search closed them.
    const std::vector<std::vector<std::size_t>>& GetCycles() const noexcept { return m_vecCycles; }
    // The edges that close a cycle in a depth-first search from every block in node order,
    // following edges in order: those whose target is on the search's current path, in the
    // order the search meets them. Every cycle holds at least one.
    const std::vector<std::size_t>& GetClosingEdges() const noexcept { return m_vecClosingEdges; }
    // The blocks of the cycle that the closing edge `edge` closes: from its target down the
    // search's path to its source (one block for a block that nests itself).
    std::vector<std::size_t> CyclePath(std::size_t edge) const;

private:
    class CBuilder;

    static CEnableBlockGraph Build(const CNYXUICommands& registry, bool withCommands);

    std::vector<Node> m_vecNodes;
    std::vector<Edge> m_vecEdges;
    std::vector<Command> m_vecCommands;
    std::vector<std::wstring> m_vecFiles;
    std::size_t m_uBlockCount = 0;
    std::vector<std::vector<std::size_t>> m_vecCycles;
    std::vector<std::size_t> m_vecClosingEdges;
    // Per node, the edge by which the search first reached it; npos for where it started.
    std::vector<std::size_t> m_vecTreeEdges;
};
