// CEnableRefresh: the answers of one refresh, the enable state of many commands for one
// selection (CNYXUICommandEngine::RefreshEnable).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/EnableReason.h"
#include "platform/WinTypes.h"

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
