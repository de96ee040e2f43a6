// CRuleGraph: the commands, their enable blocks and the blocks nested in them, as a directed
// graph with dangling references and cycles marked, and its text in Graphviz DOT.
//
// Invariant: built from the registry as it is at the call, through the enable-block graph
// (config/EnableBlockGraph.h), so any depth or width of nesting is built; node ids are unique ("command:",
// "block:" or "missing:" followed by the name) and every edge joins two nodes of the graph.
#pragma once

#include "platform/Export.h"

#include <string>
#include <vector>

class CNYXUICommands;

struct CRuleGraphNode {
    enum Kind { Command, Block, Missing };  // Missing: a block named but declared by no file
    Kind kind = Command;
    std::wstring id;
    std::wstring name;
    std::wstring file;  // the file that registered it ("" for a missing block)
};

struct CRuleGraphEdge {
    std::wstring from;
    std::wstring to;
    int item = -1;          // index of the "enable" item in the block; -1 for a command's "Enable"
    bool dangling = false;  // the target is a missing block
    bool cycle = false;     // the edge lies on a cycle of nested blocks
};

class NYX_API CRuleGraph {
public:
    static CRuleGraph Of(const CNYXUICommands& registry);

    const std::vector<CRuleGraphNode>& GetNodes() const noexcept { return m_vecNodes; }
    const std::vector<CRuleGraphEdge>& GetEdges() const noexcept { return m_vecEdges; }

    // The graph in DOT: commands as boxes, blocks as ellipses, missing blocks dashed and red,
    // cycle edges red and bold, each nesting edge labelled with its item index. UTF-8.
    std::string ToDot() const;

private:
    std::vector<CRuleGraphNode> m_vecNodes;
    std::vector<CRuleGraphEdge> m_vecEdges;
};
