// CRuleGraph: the commands, their enable blocks and the blocks nested in them, as a directed
// graph with dangling references, cycles, relations, reversed nested items and the origin of
// each file marked, and its text in Graphviz DOT.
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
    // Where the file that registered it comes from.
    enum Origin {
        NoFile,             // a missing block, or an entry whose file the registry does not record
        ApplicationBlocks,  // a file of the application enable-block folder
        SystemBlocks,       // a file of the system enable-block folder
        CommandFile,        // a command file the host merged
    };
    // A block's "Relation" as the evaluation reads it; RelationNone (absent, or another
    // text) acts as "or".
    enum Relation { NotABlock, RelationNone, RelationAnd, RelationOr };
    Kind kind = Command;
    std::wstring id;
    std::wstring name;
    std::wstring file;  // the file that registered it ("" for a missing block)
    Origin origin = NoFile;
    Relation relation = NotABlock;
};

struct CRuleGraphEdge {
    std::wstring from;
    std::wstring to;
    int item = -1;          // index of the "enable" item in the block; -1 for a command's "Enable"
    bool dangling = false;  // the target is a missing block
    bool cycle = false;     // the edge lies on a cycle of nested blocks
    bool reversed = false;  // the "enable" item has "Reverse": the nested block must be false
};

class NYX_API CRuleGraph {
public:
    // The graph of `registry`; the origins of its files are told by the enable-block folders
    // that discovery lists under the calling process's host settings
    // (CNYXUICommandEngine::GetEnableBlockFolders).
    static CRuleGraph Of(const CNYXUICommands& registry);

    const std::vector<CRuleGraphNode>& GetNodes() const noexcept { return m_vecNodes; }
    const std::vector<CRuleGraphEdge>& GetEdges() const noexcept { return m_vecEdges; }

    // The graph in DOT: commands as boxes, blocks as ellipses labelled with their relation,
    // missing blocks dashed and red, cycle edges red and bold, each nesting edge labelled with
    // its item index ("not" and an open-circle head when the item is reversed); nodes filled
    // by the origin of their file (application blocks blue, system blocks grey, command
    // files yellow) with the file as tooltip, and a legend of the origins present. UTF-8.
    std::string ToDot() const;

    // The words of an origin and a relation, as ToDot and nyxui's JSON write them ("" for
    // NoFile and NotABlock).
    static const char* OriginWord(CRuleGraphNode::Origin origin) noexcept;
    static const char* RelationWord(CRuleGraphNode::Relation relation) noexcept;

private:
    std::vector<CRuleGraphNode> m_vecNodes;
    std::vector<CRuleGraphEdge> m_vecEdges;
};
