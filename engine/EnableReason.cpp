// CEnableReason: the one-line text of an enable check's reason.
#include "engine/EnableReason.h"

#include <filesystem>

#include "platform/StatusCodes.h"
#include "platform/TextConvert.h"

namespace {

using Item = CNYXUICommandEnableItemBlock;

// An empty text shows as a bare pair of quotes; quotes inside the text are not escaped.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring StatusText(HRESULT status) { return Utf8ToWide(NyxStatusText(status)); }

// What the comparison of the item would have to give to turn the answer: the opposite of
// what it gave. `holds` tells whether it must hold.
std::wstring Needed(const std::wstring& op, const std::wstring& value, bool holds)
{
    const std::wstring quoted = Quoted(value);
    if (op == L"=") return holds ? quoted : L"not " + quoted;
    if (op == L"!=") return holds ? L"not " + quoted : quoted;
    // An ordering that must hold is printed as written; one that must stop holding is printed as
    // its complement, so ">" with "5" becomes <= "5".
    if (holds) return op + L" " + quoted;
    if (op == L">") return L"<= " + quoted;
    if (op == L"<") return L">= " + quoted;
    if (op == L">=") return L"< " + quoted;
    // Any other operator text would end here too, so ItemText answers an item without an outcome
    // before it calls Needed.
    return L"> " + quoted;  // "<="
}

// The deciding item, after the element's words.
std::wstring ItemText(const CEnableReason& reason)
{
    const std::wstring reversed = reason.reverse ? L", reversed" : L"";
    switch (reason.condition) {
    case Item::ConditionMultiSelect: return L"item " + std::to_wstring(reason.item + 1) + L" \"multiselect\"" + reversed;
    case Item::ConditionNone:
        return L"item " + std::to_wstring(reason.item + 1) + L" has no condition of its own and repeats the item before it" +
               reversed;
    case Item::ConditionEnable:
        // For an "enable" item, className carries the name of the nested block, not of a data
        // class.
        if (reason.effect == CEnableItemReport::EffectNoOutcome)
            return L"item " + std::to_wstring(reason.item + 1) + L" names the unregistered block " +
                   Quoted(reason.className) + L" and repeats the item before it" + reversed;
        return L"block " + Quoted(reason.className) + reversed;
    case Item::ConditionAttributeValue: break;
    }
    // With className Shape this gives (Shape), or (parent's Shape) when the parent's data set was
    // read.
    const std::wstring owner = reason.fromParent ? L"(parent's " + reason.className + L")" : L"(" + reason.className + L")";
    const std::wstring property = Quoted(reason.property);
    // The outcome is the one before "Reverse", so a reversed default of true reads (default true,
    // reversed).
    const std::wstring fallback =
        reason.usedDefault ? L" (default " + std::wstring(reason.outcome ? L"true" : L"false") + reversed + L")" : reversed;
    switch (reason.data) {
    case CEnableItemReport::DataFound:
        if (reason.effect == CEnableItemReport::EffectNoOutcome)
            return owner + L" " + property + L" is " + Quoted(reason.found) + L", operator " +
                   Quoted(reason.operatorText) + L" is none of the six";
        // "needs" describes the comparison itself; "Reverse" is part of why it decided.
        return owner + L" " + property + L" is " + Quoted(reason.found) + L", needs " +
               Needed(reason.operatorText, reason.value, !reason.outcome);
    case CEnableItemReport::DataNoDataSet: return L"has no data set any more" + fallback;
    case CEnableItemReport::DataClassMissing: return L"has no " + Quoted(reason.className) + fallback;
    case CEnableItemReport::DataClassNotObject: return Quoted(reason.className) + L" is no object" + fallback;
    case CEnableItemReport::DataPropertyMissing: return owner + L" has no " + property + fallback;
    case CEnableItemReport::DataPropertyNotString: return owner + L" " + property + L" is no text" + fallback;
    // An attribute item without a lookup result leaves the switch for the closing text below.
    case CEnableItemReport::DataNotRead: break;
    }
    return owner + L" " + property + L" (its data could not be read again)";
}

}  // namespace

// Builds the place suffix first, returns at once for the enabled and undecided causes, and words
// the four disabled ones through the element number and ItemText.
std::wstring CEnableReason::Text() const
{
    std::wstring where;
    if (!block.empty() || !file.empty()) {
        where = L" [" + block;
        if (!file.empty()) {
            where += (block.empty() ? L"" : L", ") + std::filesystem::path(file).filename().wstring();
            if (line != 0) where += L":" + std::to_wstring(line);
        }
        where += L"]";
    }
    // Both switches list every cause and have no default: a new cause missing from this one would
    // fall through to the "disabled" wording.
    switch (cause) {
    case CauseAllPassed: return L"enabled: every selected element passes" + where;
    case CauseNoBlock: return L"enabled: the command names no registered enable block";
    case CauseEmptyName: return L"undecided: the command name is empty";
    case CauseLookupFailed: return L"undecided: the enable-block lookup failed (" + StatusText(status) + L")";
    case CauseNoItems: return L"undecided: the block's \"EnableItems\" is empty" + where;
    case CauseFailed: return L"undecided: the evaluation failed (" + StatusText(status) + L")" + where;
    case CauseRaised: return L"undecided: " + message + L" (" + StatusText(status) + L")" + where;
    case CauseItem:
    case CauseNoItemHolds:
    case CauseNoRelatedData:
    case CauseNullElement: break;
    }
    std::wstring text = L"disabled: element " + std::to_wstring(element + 1);
    switch (cause) {
    case CauseNoRelatedData: text += L" has no related data"; break;
    case CauseNullElement: text += L" is null"; break;
    // Without the hasItem test, a record whose item fields hold their start values would be worded
    // as item 1 having no condition of its own.
    case CauseNoItemHolds: text += hasItem ? L": no item holds; the last, " + ItemText(*this) : L": no item counts"; break;
    // ItemText does not look at hasItem, so the item fields must be filled in for this cause.
    case CauseItem: text += L" " + ItemText(*this); break;
    case CauseAllPassed:
    case CauseNoBlock:
    case CauseEmptyName:
    case CauseLookupFailed:
    case CauseNoItems:
    case CauseFailed:
    case CauseRaised: break;  // answered above
    }
    return text + where;
}

// Each value must match the field's initializer in the class; a field added there needs its reset
// here, or a reused record carries the previous check's value into the next answer.
void CEnableReason::Clear() noexcept
{
    // Field by field rather than from a new record, which would give the texts' room back.
    answer = EnableAnswer::Undecided;
    // Together with the undecided answer this makes Text on a cleared record say that the command
    // name is empty.
    cause = CauseEmptyName;
    status = S_OK;
    hasElement = false;
    element = 0;
    block.clear();
    file.clear();
    // 0 means unknown; a line left from an earlier check would be printed after the next file's
    // name.
    line = 0;
    via.clear();
    reversedNesting = 0;
    hasItem = false;
    item = 0;
    condition = CNYXUICommandEnableItemBlock::ConditionNone;
    className.clear();
    property.clear();
    operatorText.clear();
    value.clear();
    reverse = false;
    fromParent = false;
    data = CEnableItemReport::DataNotRead;
    found.clear();
    usedDefault = false;
    effect = CEnableItemReport::EffectOutcome;
    outcome = false;
    message.clear();
}
