// CEnableRefreshPlan: the names of a prepared refresh; its resolution and its evaluation
// object are made by the evaluation (see CEnableEvaluation::RefreshPlan).
#include "engine/EnableRefresh.h"

#include <utility>

#include "engine/EnableEvaluation.h"
#include "platform/TextConvert.h"

CEnableRefreshPlan::CEnableRefreshPlan() = default;
CEnableRefreshPlan::~CEnableRefreshPlan() = default;
CEnableRefreshPlan::CEnableRefreshPlan(CEnableRefreshPlan&& other) noexcept = default;
CEnableRefreshPlan& CEnableRefreshPlan::operator=(CEnableRefreshPlan&& other) noexcept = default;

CEnableRefreshPlan::CEnableRefreshPlan(const CEnableRefreshPlan& other)
    : m_names(other.m_names), m_utf8Names(other.m_utf8Names), m_malformed(other.m_malformed)
{
}

CEnableRefreshPlan& CEnableRefreshPlan::operator=(const CEnableRefreshPlan& other)
{
    if (this != &other) *this = CEnableRefreshPlan(other);
    return *this;
}

CEnableRefreshPlan::CEnableRefreshPlan(std::vector<std::wstring> names) : m_names(std::move(names)) {}

CEnableRefreshPlan::CEnableRefreshPlan(const std::vector<std::string_view>& utf8Names)
{
    m_names.resize(utf8Names.size());
    m_utf8Names.reserve(utf8Names.size());
    m_malformed.resize(utf8Names.size());
    for (std::size_t index = 0; index < utf8Names.size(); ++index) {
        m_utf8Names.emplace_back(utf8Names[index]);
        // Each name is converted once, for the answers; a malformed one as the lossy form.
        if (!Utf8ToWideStrict(m_utf8Names[index], m_names[index])) {
            Utf8ToWide(utf8Names[index], m_names[index]);
            m_malformed[index] = true;
        }
    }
}
