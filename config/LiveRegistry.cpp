// CLiveRegistry: reading the registry's files again, keeping each name's declarations by rank,
// and bringing the tables, the load warnings and the declaration order to them.
//
// Invariant: a reload reads each file once and touches, in the tables and the warnings, only
// the names the files it read declared before or declare now.
#include "config/LiveRegistry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "config/EntryTable.h"
#include "config/NYXUICommands.h"
#include "config/TagWriter.h"
#include "host/JsonReader.h"
#include "host/NYXException.h"
#include "host/StringHelper.h"
#include "platform/FileSystem.h"
#include "platform/TextConvert.h"

namespace nyx_detail {

namespace {

// The rank's group: the enable-block folders' files, the block files loaded by other calls,
// the command files.
constexpr int kGroupShift = 48;
constexpr std::uint64_t kFolderBlocks = 0;
constexpr std::uint64_t kOtherBlocks = std::uint64_t(1) << kGroupShift;
constexpr std::uint64_t kCommandFiles = std::uint64_t(2) << kGroupShift;
constexpr std::uint64_t kSequenceMask = kOtherBlocks - 1;

const char* const kSectionNames[] = {"Commands", "Enable"};

// The section's members in the document, or null when it has none.
JsonValue* SectionOf(const JsonDocumentPtr& document, std::size_t section)
{
    if (!document) return nullptr;
    JsonValue* members = CJsonObject::FindMember(*document, kSectionNames[section]);
    return members && members->IsObject() ? members : nullptr;
}

// Whether two declarations say the same, the tag member the registry writes left out. Null is
// no declaration.
bool SameDeclaration(const JsonValue* a, const JsonValue* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    if (!a->IsObject() || !b->IsObject()) return *a == *b;
    const auto isTag = [](const JsonValue::ConstMemberIterator& member) {
        return NameBytes(member->name) == kFileTagMemberUtf8;
    };
    auto left = a->MemberBegin();
    auto right = b->MemberBegin();
    for (;;) {
        while (left != a->MemberEnd() && isTag(left)) ++left;
        while (right != b->MemberEnd() && isTag(right)) ++right;
        if (left == a->MemberEnd() || right == b->MemberEnd()) return left == a->MemberEnd() && right == b->MemberEnd();
        if (NameBytes(left->name) != NameBytes(right->name) || left->value != right->value) return false;
        ++left;
        ++right;
    }
}

// Folds `word` into `hash` (a multiply and a fold, as NameHash steps).
std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) noexcept
{
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

// A cheap print of text: its length and its first and last eight bytes. Texts that differ only
// between those print alike (and are then compared).
std::uint64_t TextPrint(std::string_view text) noexcept
{
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t size = text.size();
    if (size >= 8) {
        std::memcpy(&head, text.data(), sizeof head);
        std::memcpy(&tail, text.data() + size - sizeof tail, sizeof tail);
    } else if (size >= 4) {  // two four-byte loads, which overlap for fewer than eight bytes
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, text.data(), sizeof first);
        std::memcpy(&last, text.data() + size - sizeof last, sizeof last);
        head = first | (std::uint64_t(last) << 32);
    } else if (size != 0) {
        const auto byte = [&text](std::size_t at) { return std::uint64_t(static_cast<unsigned char>(text[at])); };
        head = byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16);
    }
    return Mix(Mix(size + 3, head), tail);
}

// A hash of `value` in `hash` such that two values equal under the document's comparison
// (operator==: numbers by value, arrays in order, objects by name whatever the order) hash
// alike; texts count by their prints. False when a hash cannot tell: an object with two
// members of one name (or names of one print), under which that comparison is not one of
// sets, or with very many members. The leaves are hashed here, the arrays and objects below.
bool ValueHash(const JsonValue& value, std::uint64_t& hash) noexcept;

bool ArrayHash(const JsonValue& array, std::uint64_t& hash) noexcept
{
    std::uint64_t result = Mix(4, array.Size());
    for (const JsonValue& element : array.GetArray()) {
        std::uint64_t part = 0;
        if (!ValueHash(element, part)) return false;
        result = Mix(result, part);
    }
    hash = result;
    return true;
}

bool ObjectHash(const JsonValue& object, std::uint64_t& hash) noexcept
{
    constexpr rapidjson::SizeType kMostMembers = 16;
    if (object.MemberCount() > kMostMembers) return false;
    std::uint64_t names[kMostMembers];
    std::uint64_t sum = 0;
    rapidjson::SizeType count = 0;
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member, ++count) {
        names[count] = TextPrint(NameBytes(member->name));
        for (rapidjson::SizeType other = 0; other < count; ++other)
            if (names[other] == names[count]) return false;
        std::uint64_t part = 0;
        if (!ValueHash(member->value, part)) return false;
        sum += Mix(Mix(5, names[count]), part);  // a sum, so the order does not count
    }
    hash = Mix(Mix(6, count), sum);
    return true;
}

bool ValueHash(const JsonValue& value, std::uint64_t& hash) noexcept
{
    switch (value.GetType()) {
    case rapidjson::kNullType:
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        hash = Mix(1, static_cast<std::uint64_t>(value.GetType()));
        return true;
    case rapidjson::kNumberType: {
        double number = value.GetDouble();
        if (number == 0) number = 0;  // -0 compares equal to 0
        std::uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        hash = Mix(2, bits);
        return true;
    }
    case rapidjson::kStringType:
        hash = TextPrint(NameBytes(value));
        return true;
    case rapidjson::kArrayType:
        return ArrayHash(value, hash);
    case rapidjson::kObjectType:
        return ObjectHash(value, hash);
    }
    return false;
}

// A hash of a declaration that is an object, such that two declarations SameDeclaration
// finds the same hash alike (its members in order, the tag member left out); 0 when a hash
// cannot tell, and for a declaration that is no object.
std::uint64_t DeclarationHash(const JsonValue& declaration) noexcept
{
    if (!declaration.IsObject()) return 0;
    std::uint64_t hash = 7;
    for (auto member = declaration.MemberBegin(); member != declaration.MemberEnd(); ++member) {
        const std::string_view name = NameBytes(member->name);
        if (name == kFileTagMemberUtf8) continue;
        std::uint64_t part = 0;
        if (!ValueHash(member->value, part)) return 0;
        hash = Mix(Mix(hash, TextPrint(name)), part);
    }
    return hash == 0 ? 1 : hash;
}

// Sorts names by their bytes (UTF-8 bytes sort as the code points, as the wide names do): by
// the eight bytes after the prefix they all share, taken as an integer and sorted a byte at a
// time (the counts of all eight bytes taken in one pass; a byte all share is skipped), then
// the names with the same eight bytes by the rest.
void SortNames(std::vector<std::string_view>& names)
{
    if (names.size() < 2) return;
    if (names.size() > UINT32_MAX) {
        std::sort(names.begin(), names.end());
        return;
    }
    std::size_t prefix = names[0].size();
    for (const std::string_view name : names) {
        std::size_t same = 0;
        const std::size_t most = std::min(prefix, name.size());
        while (same < most && name[same] == names[0][same]) ++same;
        prefix = same;
    }
    struct SKeyed {
        std::uint64_t key;
        std::uint32_t at;  // the name's position in `names`
    };
    std::vector<SKeyed> keyed(names.size());
    std::vector<SKeyed> sorted(names.size());
    std::vector<std::array<std::uint32_t, 256>> counts(8);  // per byte of the key, its values
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        std::uint64_t key = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            const std::size_t at = prefix + b;
            key = (key << 8) | (at < name.size() ? static_cast<unsigned char>(name[at]) : 0u);
        }
        keyed[i] = {key, static_cast<std::uint32_t>(i)};
        for (std::size_t b = 0; b < 8; ++b) ++counts[b][(key >> (8 * b)) & 0xFF];
    }
    for (std::size_t b = 0; b < 8; ++b) {
        std::array<std::uint32_t, 256>& places = counts[b];
        const int shift = static_cast<int>(8 * b);
        if (places[(keyed[0].key >> shift) & 0xFF] == keyed.size()) continue;
        std::uint32_t next = 0;
        for (std::uint32_t& place : places) next += std::exchange(place, next);
        for (const SKeyed& entry : keyed) sorted[places[(entry.key >> shift) & 0xFF]++] = entry;
        keyed.swap(sorted);
    }
    const auto byName = [&names](const SKeyed& a, const SKeyed& b) { return names[a.at] < names[b.at]; };
    for (auto run = keyed.begin(); run != keyed.end();) {
        auto end = run + 1;
        while (end != keyed.end() && end->key == run->key) ++end;
        if (end - run > 1) std::sort(run, end, byName);
        run = end;
    }
    std::vector<std::string_view> result(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) result[i] = names[keyed[i].at];
    names.swap(result);
}

// A name as wide text; ASCII is widened byte by byte.
std::wstring WideOf(std::string_view name)
{
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::wstring(name.begin(), name.end());
    std::wstring wide;
    Utf8ToWide(name, wide);
    return wide;
}

}  // namespace

struct CLiveRegistry::SSource {
    std::wstring path;
    bool commandFile = false;
    std::wstring tag;
    std::uint64_t rank = 0;
    // The last good content, tagged; null when never loaded or when the file went away.
    JsonDocumentPtr document;
    // The last read refused the file: why.
    bool refused = false;
    CLoadWarning refusal;
    // Per section, the warnings of the members not registered, by member.
    std::map<std::uint32_t, CLoadWarning> warnings[kSections];
    // Per section, the names of the document's members, in member order.
    std::vector<NameBook::value_type*> names[kSections];
    // Per section, the names the document before this one declared and this one does not (an
    // edit undone brings them back, and they are found here rather than in the book); emptied
    // when the book is swept, since the names may leave it then.
    std::vector<NameBook::value_type*> dropped[kSections];
};

void CLiveRegistry::CDeclarations::Insert(const SDeclaration& declaration)
{
    const auto before = [](const SDeclaration& a, const SDeclaration& b) {
        if (a.source->rank != b.source->rank) return a.source->rank < b.source->rank;
        return a.member < b.member;
    };
    if (m_uSize == 0) {
        m_first = declaration;
    } else if (m_uSize == 1) {
        m_vecMore.reserve(2);
        m_vecMore.push_back(m_first);
        m_vecMore.insert(before(declaration, m_first) ? m_vecMore.begin() : m_vecMore.end(), declaration);
    } else {
        m_vecMore.insert(std::upper_bound(m_vecMore.begin(), m_vecMore.end(), declaration, before), declaration);
    }
    ++m_uSize;
}

void CLiveRegistry::CDeclarations::RemoveSource(const SSource* source) noexcept
{
    if (m_uSize <= 1) {
        if (m_uSize == 1 && m_first.source == source) m_uSize = 0;
        return;
    }
    m_vecMore.erase(std::remove_if(m_vecMore.begin(), m_vecMore.end(),
                                   [source](const SDeclaration& d) { return d.source == source; }),
                    m_vecMore.end());
    m_uSize = static_cast<std::uint32_t>(m_vecMore.size());
    if (m_uSize <= 1) {
        if (m_uSize == 1) m_first = m_vecMore.front();
        std::vector<SDeclaration>().swap(m_vecMore);
    }
}

CLiveRegistry::CLiveRegistry(CNYXUICommands& registry) : m_registry(registry) {}

CLiveRegistry::~CLiveRegistry() = default;

CLiveRegistry::SSource* CLiveRegistry::Find(const std::wstring& path) const
{
    const auto found = m_mapSources.find(path);
    return found == m_mapSources.end() ? nullptr : found->second;
}

CLiveRegistry::SSource& CLiveRegistry::Insert(std::unique_ptr<SSource> source)
{
    SSource& inserted = *source;
    const auto at = std::upper_bound(
        m_vecSources.begin(), m_vecSources.end(), inserted.rank,
        [](std::uint64_t rank, const std::unique_ptr<SSource>& other) { return rank < other->rank; });
    m_vecSources.insert(at, std::move(source));
    m_mapSources[inserted.path] = &inserted;
    return inserted;
}

void CLiveRegistry::Erase(SSource& source)
{
    m_mapSources.erase(source.path);
    m_registry.ForgetFile(source.path);
    m_vecSources.erase(std::find_if(m_vecSources.begin(), m_vecSources.end(),
                                    [&source](const std::unique_ptr<SSource>& other) { return other.get() == &source; }));
}

HRESULT CLiveRegistry::Read(SSource& source, JsonDocumentPtr& document, const std::string* content) const
{
    if (!content &&
        (source.path.find(L'\0') != std::wstring::npos || PathFileExistsW(source.path.c_str()) == FALSE))
        return NYX_E_FILE_NOT_EXIST;
    try {
        const std::vector<std::string> sections =
            source.commandFile ? std::vector<std::string>{"Commands", "Enable"} : std::vector<std::string>{"Enable"};
        JsonDocumentPtr read;
        if (content)
            read = CJsonReader::ReadUtf8(content->data(), content->size(), source.path, sections);
        else
            read = CJsonReader::ReadFile(source.path, sections);
        // Every declaration that is an object carries the tag, registered or not, so that one
        // that comes forward when another file changes needs no write then.
        const std::string_view tagName = KeepInDocument(*read, kFileTagMemberUtf8);
        const std::string_view tagText = KeepInDocument(*read, WideToUtf8(source.tag));
        CTagWriter tags(*read, tagName, tagText);
        for (std::size_t section = source.commandFile ? 0 : 1; section < kSections; ++section) {
            JsonValue* members = SectionOf(read, section);
            if (!members) continue;
            for (auto member = members->MemberBegin(); member != members->MemberEnd(); ++member)
                if (member->value.IsObject()) tags.Write(member->value);
        }
        document = std::move(read);
        return S_OK;
    } catch (const CNYXException& exception) {
        source.refusal = CNYXUICommands::RefusalWarning(exception, source.path);
        return exception.GetCode();
    }
}

void CLiveRegistry::Refresh(SSource& source, SPass& pass, const std::string* content)
{
    JsonDocumentPtr document;
    const HRESULT status = Read(source, document, content);
    CRegistryFileResult result;
    result.path = source.path;
    if (status == S_OK || status == NYX_E_FILE_NOT_EXIST) {
        // A file that went away takes its entries with it; its place is kept for its return.
        source.refused = false;
        if (document) m_registry.RecordFile(source.path, source.tag, source.commandFile);
        Apply(source, std::move(document), pass);
        pass.changed = true;
    } else {
        source.refused = true;
        result.status = status;
        result.reason = source.refusal.Text();
    }
    pass.files.emplace_back(source.rank, std::move(result));
}

namespace {

// How many names ahead of the one at hand are asked for from memory, so that their misses
// overlap.
constexpr std::size_t kAhead = 8;

// Asks for a name of the book: every cache line of its node (its text, then what the reload
// reads and writes of it).
template <class Name>
void PrefetchName(const Name* name) noexcept
{
    const char* bytes = reinterpret_cast<const char*>(name);
    for (std::size_t at = 0; at < sizeof(Name); at += 64) __builtin_prefetch(bytes + at);
    __builtin_prefetch(bytes + sizeof(Name) - 1);
}

// A file's names before a reload (those of its document, then those it dropped before), by
// name: open addressing over their positions, made on the first member not found where the
// cursor expects it; it marks the names found.
template <class Name>
class CNamesBefore {
public:
    explicit CNamesBefore(const std::vector<Name*>& before) : m_before(before), m_vecFound(before.size(), false) {}

    // The name `bytes` among them, or null. A file saved again mostly declares the same names
    // in the same order, possibly shifted: the name after the last one found is tried first.
    Name* Find(std::string_view bytes)
    {
        if (m_uNext < m_before.size() && m_before[m_uNext]->first == bytes) {
            m_vecFound[m_uNext] = true;
            return m_before[m_uNext++];
        }
        if (m_before.empty()) return nullptr;
        if (m_vecPlaces.empty()) Build();
        const std::size_t mask = m_vecPlaces.size() - 1;
        for (std::size_t at = NameHash(bytes) & mask;; at = (at + 1) & mask) {
            const std::uint32_t number = m_vecPlaces[at];
            if (number == 0) return nullptr;
            if (m_before[number - 1]->first == bytes) {
                m_uNext = number;
                m_vecFound[number - 1] = true;
                return m_before[number - 1];
            }
        }
    }

    // Whether the name at `position` was found.
    bool Found(std::size_t position) const { return m_vecFound[position]; }

private:
    void Build()
    {
        std::size_t capacity = 8;
        while (capacity < 2 * m_before.size()) capacity *= 2;
        m_vecPlaces.assign(capacity, 0);
        const std::size_t mask = capacity - 1;
        for (std::size_t i = 0; i < m_before.size(); ++i) {
            if (i + kAhead < m_before.size()) __builtin_prefetch(m_before[i + kAhead]);
            std::size_t at = NameHash(m_before[i]->first) & mask;
            while (m_vecPlaces[at] != 0) at = (at + 1) & mask;
            m_vecPlaces[at] = static_cast<std::uint32_t>(i + 1);
        }
    }

    const std::vector<Name*>& m_before;
    std::vector<bool> m_vecFound;
    std::size_t m_uNext = 0;
    std::vector<std::uint32_t> m_vecPlaces;  // positions plus one; 0 is an empty place
};

}  // namespace

void CLiveRegistry::Apply(SSource& source, JsonDocumentPtr document, SPass& pass)
{
    const auto touch = [&pass](std::size_t section, NameBook::value_type* name) {
        if (name->second.pass == pass.number) return;
        name->second.pass = pass.number;
        pass.touched[section].push_back(name);
    };
    std::vector<NameBook::value_type*> before[kSections];
    for (std::size_t section = 0; section < kSections; ++section) {
        source.warnings[section].clear();
        const std::vector<NameBook::value_type*>& names = source.names[section];
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i + kAhead < names.size()) PrefetchName(names[i + kAhead]);
            NameBook::value_type* name = names[i];
            touch(section, name);
            name->second.declarations.RemoveSource(&source);
        }
        // Kept until the new members are booked (names without declarations stay in the book
        // until the pass ends).
        before[section].swap(source.names[section]);
    }
    if (source.document) pass.retired.push_back(std::move(source.document));
    source.document = std::move(document);
    for (std::size_t section = 0; section < kSections; ++section) {
        JsonValue* members = SectionOf(source.document, section);
        const std::size_t declaredBefore = before[section].size();
        if (!members) {
            source.dropped[section].swap(before[section]);
            continue;
        }
        source.names[section].reserve(members->MemberCount());
        // Each member's name: found among the file's names before (those it declared, then
        // those it dropped), or else in the book, whose lookups are asked for together first,
        // so that their misses overlap.
        before[section].insert(before[section].end(), source.dropped[section].begin(), source.dropped[section].end());
        CNamesBefore<NameBook::value_type> previous(before[section]);
        std::vector<NameBook::value_type*> found;
        found.reserve(members->MemberCount());
        for (auto member = members->MemberBegin(); member != members->MemberEnd(); ++member) {
            found.push_back(previous.Find(NameBytes(member->name)));
            if (!found.back()) m_mapDeclarations[section].Prefetch(NameBytes(member->name));
        }
        std::uint32_t index = 0;
        for (auto member = members->MemberBegin(); member != members->MemberEnd(); ++member, ++index) {
            if (index + kAhead < found.size() && found[index + kAhead]) PrefetchName(found[index + kAhead]);
            NameBook::value_type* name = found[index];
            if (!name) name = m_mapDeclarations[section].FindOrAdd(NameBytes(member->name));
            touch(section, name);
            source.names[section].push_back(name);
            // Hashed now, while the new document is in the cache, so that telling it from the
            // declaration it replaces seldom reads the old one.
            name->second.declarations.Insert({&source, index, &member->value, DeclarationHash(member->value)});
        }
        // What the document before declared and this one does not.
        std::vector<NameBook::value_type*>& dropped = source.dropped[section];
        dropped.clear();
        for (std::size_t position = 0; position < declaredBefore; ++position)
            if (!previous.Found(position)) dropped.push_back(before[section][position]);
    }
}

void CLiveRegistry::Drop(SSource& source, SPass& pass)
{
    CRegistryFileResult result;
    result.path = source.path;
    pass.files.emplace_back(source.rank, std::move(result));
    Apply(source, JsonDocumentPtr(), pass);
    pass.changed = true;
}

void CLiveRegistry::UpdateWarnings(std::size_t section, const CDeclarations& declarations)
{
    const LoadWarningCode duplicate = section == 0 ? LoadWarningCode::DuplicateCommand : LoadWarningCode::DuplicateEnableBlock;
    const LoadWarningCode notObject = section == 0 ? LoadWarningCode::CommandNotObject : LoadWarningCode::EnableBlockNotObject;
    // As a merge decides: once a declaration that is an object took the name, every later
    // one is a duplicate; before that, one that is no object is skipped as such.
    bool taken = false;
    for (const SDeclaration& declaration : declarations) {
        std::map<std::uint32_t, CLoadWarning>& warnings = declaration.source->warnings[section];
        if (!taken && declaration.value->IsObject()) {
            taken = true;
            if (!warnings.empty()) warnings.erase(declaration.member);
            continue;
        }
        CLoadWarning warning;
        warning.code = taken ? duplicate : notObject;
        warning.file = declaration.source->path;
        warning.name = WideName(DeclaredName(*declaration.value));
        warnings[declaration.member] = std::move(warning);
    }
}

template <class T>
void CLiveRegistry::FinishSection(std::size_t section, CEntryTable<T>& table,
                                  const std::vector<NameBook::value_type*>& touched,
                                  std::vector<std::string_view>& changedNames)
{
    std::vector<typename CEntryTable<T>::Change> changes;
    std::vector<const SDeclaration*> winners;
    std::vector<NameBook::value_type*> owners;
    std::size_t made = 0;
    for (std::size_t at = 0; at < touched.size(); ++at) {
        // The entries a few names ahead are asked for early, so that their misses overlap.
        if (at + kAhead < touched.size() && touched[at + kAhead]->second.entry)
            __builtin_prefetch(touched[at + kAhead]->second.entry);
        NameBook::value_type* entry = touched[at];
        const std::string_view name = entry->first;
        const CDeclarations& declarations = entry->second.declarations;
        UpdateWarnings(section, declarations);
        const SDeclaration* winner = nullptr;
        for (const SDeclaration& declaration : declarations)
            if (declaration.value->IsObject()) {
                winner = &declaration;
                break;
            }
        CJsonObject* current = entry->second.entry;
        const SEntrySlot left = current ? SEntrySlot() : entry->second.slot;
        const JsonValue* now = current ? current->GetValue() : nullptr;
        JsonValue* next = winner ? winner->value : nullptr;
        if (now == next) continue;
        // Different hashes tell different declarations; equal ones are compared.
        const bool told = current && winner && entry->second.entryHash != 0 && winner->hash != 0 &&
                          entry->second.entryHash != winner->hash;
        if (told || !SameDeclaration(now, next)) changedNames.push_back(name);
        if (winner) entry->second.entryHash = winner->hash;
        if (current && winner) {
            // Declared again: the entry takes the new declaration where it is.
            CEntryTable<T>::Rebind(static_cast<T*>(current), winner->source->document, next);
            continue;
        }
        changes.push_back({name, nullptr, static_cast<T*>(current), true, left});
        winners.push_back(winner);
        owners.push_back(entry);
        if (winner) ++made;
    }
    if (!changes.empty()) {
        typename CEntryTable<T>::CSectionEntries entries(made);
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (winners[i]) changes[i].entry = entries.Add(winners[i]->source->document, winners[i]->value);
        table.Update(entries, changes);
        for (std::size_t i = 0; i < changes.size(); ++i) {
            owners[i]->second.entry = changes[i].entry;
            if (!changes[i].entry) owners[i]->second.slot = changes[i].slot;
        }
    }
    SortNames(changedNames);
}

void CLiveRegistry::SweepBook(std::size_t section, const std::vector<NameBook::value_type*>& touched)
{
    // Names no file declares any more stay in the book (a name that comes back, as edits
    // often bring it back, is found there) until they are a quarter of it; then they leave
    // it in one pass.
    NameBook& book = m_mapDeclarations[section];
    for (NameBook::value_type* entry : touched) {
        SName& touchedName = entry->second;
        if (touchedName.declarations.empty() != touchedName.undeclared) {
            touchedName.undeclared = !touchedName.undeclared;
            if (touchedName.undeclared) ++m_uUndeclared[section];
            else --m_uUndeclared[section];
        }
    }
    constexpr std::size_t kFewUndeclared = 4096;
    if (m_uUndeclared[section] > kFewUndeclared && m_uUndeclared[section] > book.Size() / 4) {
        try {
            book.EraseIf([](const NameBook::value_type& entry) { return entry.second.declarations.empty(); });
            m_uUndeclared[section] = 0;
            for (const std::unique_ptr<SSource>& source : m_vecSources) source->dropped[section].clear();
        } catch (const std::bad_alloc&) {
            // They stay until a later sweep finds the room.
        }
    }
}

void CLiveRegistry::GatherWarnings()
{
    std::vector<CLoadWarning> warnings;
    for (const std::unique_ptr<SSource>& source : m_vecSources) {
        if (source->refused) warnings.push_back(source->refusal);
        if (source->document && !source->document->IsObject()) {
            CLoadWarning warning;
            warning.code = LoadWarningCode::DocumentNotObject;
            warning.file = source->path;
            warnings.push_back(std::move(warning));
        }
        for (const auto& section : source->warnings)
            for (const auto& warning : section) warnings.push_back(warning.second);
    }
    m_registry.m_vecLoadWarnings.swap(warnings);
}

void CLiveRegistry::Finish(SPass& pass, CRegistryChange& change)
{
    if (pass.changed) {
        std::vector<std::string_view> changed[kSections];  // the book's names, sorted
        FinishSection(0, *m_registry.m_tabCommands, pass.touched[0], changed[0]);
        FinishSection(1, *m_registry.m_tabEnableBlocks, pass.touched[1], changed[1]);
        std::vector<std::wstring>* const reported[kSections] = {&change.commands, &change.blocks};
        for (std::size_t section = 0; section < kSections; ++section) {
            reported[section]->reserve(reported[section]->size() + changed[section].size());
            for (const std::string_view name : changed[section]) reported[section]->push_back(WideOf(name));
            SweepBook(section, pass.touched[section]);
        }
        m_bOrderStale = true;
    }
    GatherWarnings();
    std::stable_sort(pass.files.begin(), pass.files.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& file : pass.files) change.files.push_back(std::move(file.second));
}

void CLiveRegistry::Start(const std::vector<std::wstring>& blockFiles, CRegistryChange& change)
{
    CNYXUICommands& registry = m_registry;
    const std::vector<std::pair<std::wstring, bool>> recorded = registry.m_vecFileOrder;
    const std::map<std::wstring, std::wstring> tags = registry.m_mapFiles;
    // The registry is made again from its files.
    registry.m_vecCommandOrder.clear();
    registry.m_tabEnableBlocks->Clear();
    registry.m_tabCommands->Clear();
    registry.m_vecLoadWarnings.clear();
    registry.m_mapFiles.clear();
    registry.m_mapFileTags.clear();
    registry.m_vecFileOrder.clear();

    const auto add = [&](const std::wstring& path, bool commandFile, std::uint64_t group) {
        if (Find(path)) return;
        auto source = std::make_unique<SSource>();
        source->path = path;
        source->commandFile = commandFile;
        const auto tag = tags.find(path);
        source->tag = tag != tags.end() ? tag->second : CStringHelper::CreateUUIDString();
        source->rank = group | (++m_uNextSequence & kSequenceMask);
        Insert(std::move(source));
    };
    for (const std::wstring& path : blockFiles) add(path, false, kFolderBlocks);
    for (const auto& file : recorded)
        if (!file.second) add(file.first, false, kOtherBlocks);
    for (const auto& file : recorded)
        if (file.second) add(file.first, true, kCommandFiles);
    SPass pass = NewPass();
    for (const std::unique_ptr<SSource>& source : m_vecSources) Refresh(*source, pass);
    pass.changed = true;
    Finish(pass, change);
    // The start reports only what it refused; the rest is the registry.
    change.commands.clear();
    change.blocks.clear();
    change.files.erase(std::remove_if(change.files.begin(), change.files.end(),
                                      [](const CRegistryFileResult& file) { return SUCCEEDED(file.status); }),
                       change.files.end());
}

std::vector<CLiveRegistry::SSource*> CLiveRegistry::RankBlockFiles(const std::vector<std::wstring>& blockFiles,
                                                                   std::vector<SSource*>& added)
{
    // Mostly the listing is as it was: the folders' files already hold their numbers.
    std::size_t same = 0;
    for (const std::unique_ptr<SSource>& source : m_vecSources) {
        if ((source->rank & ~kSequenceMask) != kFolderBlocks) break;
        if (same == blockFiles.size() || source->rank != (kFolderBlocks | (2 * (same + 1))) ||
            source->path != blockFiles[same])
            break;
        ++same;
    }
    if (same == blockFiles.size() &&
        (same == m_vecSources.size() || (m_vecSources[same]->rank & ~kSequenceMask) != kFolderBlocks))
        return {};
    // Listed files take even numbers in listing order; a file no longer listed takes the odd
    // number after the listed file it followed, so the report can still place it.
    std::unordered_map<std::wstring, std::uint64_t> listed;
    for (std::size_t i = 0; i < blockFiles.size(); ++i) listed.emplace(blockFiles[i], 2 * (i + 1));
    std::vector<SSource*> gone;
    std::uint64_t previous = 0;
    for (const std::unique_ptr<SSource>& source : m_vecSources) {
        if ((source->rank & ~kSequenceMask) != kFolderBlocks) break;
        const auto found = listed.find(source->path);
        if (found != listed.end()) {
            previous = found->second;
            source->rank = kFolderBlocks | previous;
        } else {
            source->rank = kFolderBlocks | (previous + 1);
            gone.push_back(source.get());
        }
    }
    std::stable_sort(m_vecSources.begin(), m_vecSources.end(),
                     [](const std::unique_ptr<SSource>& a, const std::unique_ptr<SSource>& b) { return a->rank < b->rank; });
    for (std::size_t i = 0; i < blockFiles.size(); ++i) {
        if (Find(blockFiles[i])) continue;
        auto source = std::make_unique<SSource>();
        source->path = blockFiles[i];
        source->tag = CStringHelper::CreateUUIDString();
        source->rank = kFolderBlocks | (2 * (i + 1));
        added.push_back(&Insert(std::move(source)));
    }
    return gone;
}

void CLiveRegistry::Reload(const std::vector<std::wstring>& blockFiles, const std::vector<std::wstring>& paths,
                           const std::vector<std::shared_ptr<const std::string>>& contents, CRegistryChange& change)
{
    SPass pass = NewPass();
    std::vector<SSource*> read;
    const std::vector<SSource*> gone = RankBlockFiles(blockFiles, read);
    for (SSource* source : gone) Drop(*source, pass);
    // The bytes given for a source; the last given for a path named twice.
    std::unordered_map<SSource*, const std::string*> given;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SSource* source = Find(paths[i]);
        if (!source || std::find(gone.begin(), gone.end(), source) != gone.end()) continue;
        if (std::find(read.begin(), read.end(), source) == read.end()) read.push_back(source);
        if (i < contents.size()) given[source] = contents[i].get();
    }
    for (SSource* source : read) {
        const auto content = given.find(source);
        Refresh(*source, pass, content == given.end() ? nullptr : content->second);
    }
    Finish(pass, change);
    for (SSource* source : gone) Erase(*source);
}

HRESULT CLiveRegistry::Merge(const std::wstring& path, std::wstring& fileTag, bool commandFile)
{
    SSource* source = Find(path);
    const bool known = source != nullptr;
    if (!source) {
        auto made = std::make_unique<SSource>();
        made->path = path;
        made->commandFile = commandFile;
        made->tag = fileTag;
        made->rank = (commandFile ? kCommandFiles : kOtherBlocks) | (++m_uNextSequence & kSequenceMask);
        source = &Insert(std::move(made));
    }
    fileTag = source->tag;
    SPass pass = NewPass();
    Refresh(*source, pass);
    CRegistryChange change;
    Finish(pass, change);
    if (!known)
        for (const auto& listener : m_vecListeners) listener.second(path);
    return change.files.empty() ? S_OK : change.files.front().status;
}

void CLiveRegistry::RemovePath(const std::wstring& path)
{
    SSource* source = Find(path);
    if (!source) return;
    SPass pass = NewPass();
    Drop(*source, pass);
    CRegistryChange change;
    Finish(pass, change);
    Erase(*source);
}

void CLiveRegistry::RemoveTag(const std::wstring& fileTag)
{
    std::vector<SSource*> tagged;
    for (const std::unique_ptr<SSource>& source : m_vecSources)
        if (source->tag == fileTag) tagged.push_back(source.get());
    if (tagged.empty()) return;
    SPass pass = NewPass();
    for (SSource* source : tagged) Drop(*source, pass);
    CRegistryChange change;
    Finish(pass, change);
    for (SSource* source : tagged) Erase(*source);
}

void CLiveRegistry::RefreshCommandOrder() const
{
    if (!m_bOrderStale) return;
    std::vector<const CNYXUICommandBody*> order;
    order.reserve(m_registry.m_tabCommands->Size());
    for (const std::unique_ptr<SSource>& source : m_vecSources) {
        JsonValue* members = SectionOf(source->document, 0);
        if (!source->commandFile || !members) continue;
        for (auto member = members->MemberBegin(); member != members->MemberEnd(); ++member) {
            const CNYXUICommandBody* body = m_registry.m_tabCommands->Find(NameBytes(member->name));
            if (body && body->GetValue() == &member->value) order.push_back(body);
        }
    }
    m_registry.m_vecCommandOrder.swap(order);
    m_bOrderStale = false;
}

std::vector<std::wstring> CLiveRegistry::CommandFiles() const
{
    std::vector<std::wstring> files;
    for (const std::unique_ptr<SSource>& source : m_vecSources)
        if (source->commandFile) files.push_back(source->path);
    return files;
}

void CLiveRegistry::SetMergeListener(const void* owner, std::function<void(const std::wstring& path)> listener)
{
    m_vecListeners.erase(std::remove_if(m_vecListeners.begin(), m_vecListeners.end(),
                                        [owner](const auto& entry) { return entry.first == owner; }),
                         m_vecListeners.end());
    if (listener) m_vecListeners.emplace_back(owner, std::move(listener));
}

}  // namespace nyx_detail
