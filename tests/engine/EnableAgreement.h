// What the refresh and the reasons must agree with: CheckEnable called for each command in
// turn, compared answer by answer, status by status and log line by log line.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "engine/NYXUICommandEngine.h"

namespace nyxtest {

using ElementList = std::list<CAdapt<CComPtr<IQvNYXUIElement>>>;

// CheckEnable's answer for one command, as a refresh reports it.
struct SeparateAnswer {
    EnableAnswer answer = EnableAnswer::Undecided;
    HRESULT status = S_OK;  // the code of the exception CheckEnable raised, if any
};

// CheckEnable for each of `names` in turn (a raised CNYXException gives its code), with every
// log line they wrote into `log` when it is not null.
std::vector<SeparateAnswer> CheckEach(CNYXUICommandEngine& engine, const std::vector<std::wstring>& names,
                                      CComPtr<IQvNYXUIElement> parent, const ElementList& elements,
                                      std::vector<std::pair<int, std::wstring>>* log = nullptr);

// Expects RefreshEnable (with and without reasons) to give, for each of `names`, the answer
// and status of CheckEach and the same log lines; CheckEnable with a reason and the
// explanation to give the same answers. Returns the refresh's block evaluations.
std::size_t ExpectRefreshAgrees(CNYXUICommandEngine& engine, const std::vector<std::wstring>& names,
                                CComPtr<IQvNYXUIElement> parent, const ElementList& elements);

// Expects `plan` refreshed into `kept` (the answers a host keeps between refreshes), without
// and with reasons, to give what the one-shot refresh of the plan's names gives (names,
// answers, statuses, exceptions, reason texts and the count of evaluations) and the log lines
// of CheckEach.
void ExpectPlanAgrees(CNYXUICommandEngine& engine, CEnableRefreshPlan& plan, CEnableRefresh& kept,
                      CComPtr<IQvNYXUIElement> parent, const ElementList& elements);

}  // namespace nyxtest
