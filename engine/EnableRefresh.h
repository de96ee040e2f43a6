// CEnableRefresh: the answers of one refresh, the enable state of many commands for one
// selection (CNYXUICommandEngine::RefreshEnable); CEnableRefreshPlan: a refresh prepared once
// for a set of commands that a host refreshes again and again.
#pragma once

#include "platform/Export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EnableReason.h"
#include "platform/WinTypes.h"

class CEnableEvaluation;
class CNYXUICommandEnableBlock;

// One command's answer: the same as CheckEnable gives for it alone.
struct CCommandEnableState {
    std::wstring command;
    EnableAnswer answer = EnableAnswer::Undecided;
    // S_OK, or why the answer is undecided: the failing status CheckEnable logs, or the code
    // of the exception CheckEnable would raise (0x85040001 / 0x85040002).
    HRESULT status = S_OK;
    // Whether `status` is the code of an exception that CheckEnable would have raised.
    bool raised = false;
    std::wstring exceptionMessage;  // its message, when raised
    // The one-line reason, when the refresh was asked for reasons (null otherwise). Commands
    // that share their block and its answer share one reason.
    std::shared_ptr<const CEnableReason> reason;
};

struct CEnableRefresh {
    std::vector<CCommandEnableState> commands;  // in the order asked
    // How many times a block was evaluated for an element in this refresh (an evaluation
    // shared by several commands or references counts once).
    std::size_t blockEvaluations = 0;
};

// The commands of a menu or toolbar, prepared for refreshing them on every selection change
// (CNYXUICommandEngine::RefreshEnable with a plan): the names are fixed when the plan is made;
// the block each command names, and the distinct blocks among them, are looked up at the
// first refresh and again at the first refresh after the registry changed (a merge, a
// removal, a live reload, or an engine given another registry). Between those refreshes the
// plan also keeps what the evaluation read of the blocks' items. A plan may be used with any
// engine (it holds no reference to a registry), from one thread at a time.
class NYX_API CEnableRefreshPlan {
public:
    CEnableRefreshPlan();
    // Wide names, looked up as CheckEnable looks them up.
    explicit CEnableRefreshPlan(std::vector<std::wstring> names);
    // UTF-8 names, looked up by their bytes (as the file declares them). Bytes that are not
    // well-formed UTF-8 name nothing: that command is answered as RefreshEnable's UTF-8 form
    // answers it (undecided, E_INVALIDARG, nothing evaluated or logged), and its name is the
    // bytes with each malformed sequence as U+FFFD.
    explicit CEnableRefreshPlan(const std::vector<std::string_view>& utf8Names);
    // A copy has the same names and is resolved at its own first refresh.
    CEnableRefreshPlan(const CEnableRefreshPlan& other);
    CEnableRefreshPlan& operator=(const CEnableRefreshPlan& other);
    CEnableRefreshPlan(CEnableRefreshPlan&& other) noexcept;
    CEnableRefreshPlan& operator=(CEnableRefreshPlan&& other) noexcept;
    ~CEnableRefreshPlan();

    // The commands in the order asked (the names the answers carry).
    const std::vector<std::wstring>& Names() const noexcept { return m_names; }

private:
    friend class CEnableEvaluation;

    // How a command is answered, as resolved for one registry generation.
    enum class Kind : std::uint8_t {
        EmptyName,  // the empty name: undecided, nothing looked up
        Malformed,  // UTF-8 bytes that are not well-formed: E_INVALIDARG
        NoBlock,    // not registered, or names no registered block: enabled
        Block,      // names `block` (distinct block number `distinct`)
    };
    struct Command {
        Kind kind = Kind::EmptyName;
        std::uint32_t distinct = 0;
        CNYXUICommandEnableBlock* block = nullptr;
        std::string_view enableName;  // the "Enable" text inside the registry's document
    };

    std::vector<std::wstring> m_names;
    // For a plan of UTF-8 names: the bytes each command is looked up by (empty otherwise).
    std::vector<std::string> m_utf8Names;
    std::vector<bool> m_malformed;  // per command, for a plan of UTF-8 names
    // The registry generation the resolution below belongs to; 0 before the first one.
    std::uint64_t m_generation = 0;
    std::vector<Command> m_commands;
    // Whether a distinct block may be evaluated element by element together with the others.
    enum class ElementMajor : signed char {
        Unknown,   // not yet looked at (all are, or none)
        No,
        Yes,
        Unnamed,   // yes, and no block that the refresh can reach names it in an "enable" item,
                   // so that its evaluations are read again only for its own commands' answers
    };
    // The distinct blocks in the order of the first command naming each, and how each may be
    // evaluated.
    std::vector<CNYXUICommandEnableBlock*> m_blocks;
    std::vector<ElementMajor> m_elementMajor;
    // The evaluation object of the plan's refreshes, with the records of the blocks they
    // reached, for the generation above.
    std::unique_ptr<CEnableEvaluation> m_pEvaluation;
};
