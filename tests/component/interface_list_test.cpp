// The interface's one member list: src/server/quicktime_file.idl is the source, and everything else
// that names IQuickTimeFile's members is read back against it here, on the Linux side (the type
// library compiled from the same IDL is checked under Wine by tests/server): the late-binding table
// (name, dispatch identifier, kind, argument count, in vtable order), the C++ declaration in
// quicktime_file_interface.h (the vtable order and each method's parameter count), the identifiers
// of the interface, class, event interface and library, the registry scripts (which write none of
// them out), and docs/IQuickTimeFile.md (every member's
// name with its dispatch identifier, the identifiers, and the additional parameters as the
// component's table has them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "additional_params.h"
#include "component/dispatch_members.h"
#include "component/quicktime_file_interface.h"

namespace zep {
namespace {

std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

enum class IdlKind { kMethod, kGet, kPut };

struct IdlMember {
    std::string name;
    DISPID id = 0;
    IdlKind kind = IdlKind::kMethod;
    unsigned parameters = 0;  // every parameter, the [retval] one included
    bool retval = false;
};

bool IsWord(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string WordAt(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsWord(text[end]))
        ++end;
    return text.substr(at, end - at);
}

// The attributes in brackets that end just before at (spaces between), or npos.
std::size_t AttributesBefore(const std::string& text, std::size_t at, std::string& attributes) {
    std::size_t close = at;
    while (close > 0 && std::isspace(static_cast<unsigned char>(text[close - 1])))
        --close;
    if (close == 0 || text[close - 1] != ']') return std::string::npos;
    const std::size_t open = text.rfind('[', close - 1);
    if (open == std::string::npos) return std::string::npos;
    attributes = text.substr(open + 1, close - 2 - open);
    return open;
}

// The number in "id(N)" among the attributes (not the end of "uuid("), or -1.
DISPID IdOf(const std::string& attributes) {
    for (std::size_t at = attributes.find("id("); at != std::string::npos;
         at = attributes.find("id(", at + 1)) {
        if (at > 0 && IsWord(attributes[at - 1])) continue;
        return std::stoi(attributes.substr(at + 3));
    }
    return -1;
}

// The members of the IDL's one interface, in order: "[attributes] HRESULT name(parameters);".
std::vector<IdlMember> IdlMembers(const std::string& idl) {
    std::vector<IdlMember> members;
    const std::string keyword = "HRESULT ";
    for (std::size_t at = idl.find(keyword); at != std::string::npos;
         at = idl.find(keyword, at + 1)) {
        std::string attributes;
        if (AttributesBefore(idl, at, attributes) == std::string::npos) continue;
        IdlMember m;
        m.name = WordAt(idl, at + keyword.size());
        const std::size_t open = idl.find('(', at);
        const std::size_t end = idl.find(';', at);
        if (open == std::string::npos || end == std::string::npos) break;
        const std::string parameters = idl.substr(open + 1, idl.rfind(')', end) - open - 1);
        m.id = IdOf(attributes);
        if (attributes.find("propget") != std::string::npos) m.kind = IdlKind::kGet;
        if (attributes.find("propput") != std::string::npos) m.kind = IdlKind::kPut;
        // Every parameter opens with its attributes ("[in]", "[out, retval]").
        m.parameters = static_cast<unsigned>(std::count(parameters.begin(), parameters.end(), '['));
        m.retval = parameters.find("retval") != std::string::npos;
        members.push_back(m);
    }
    return members;
}

// The uuid among the attributes just before "keyword name" (a declaration, not a mention).
std::string IdlUuid(const std::string& idl, const std::string& keyword, const std::string& name) {
    const std::string declaration = keyword + " " + name;
    for (std::size_t at = idl.find(declaration); at != std::string::npos;
         at = idl.find(declaration, at + 1)) {
        if (at + declaration.size() < idl.size() && IsWord(idl[at + declaration.size()])) continue;
        std::string attributes;
        if (AttributesBefore(idl, at, attributes) == std::string::npos) continue;
        const std::size_t uuid = attributes.find("uuid(");
        if (uuid == std::string::npos) continue;
        const std::size_t close = attributes.find(')', uuid);
        return attributes.substr(uuid + 5, close - uuid - 5);
    }
    return std::string();
}

std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

class InterfaceList : public testing::Test {
  protected:
    const std::string idl_ = ReadText(ZEP_INTERFACE_IDL);
    const std::vector<IdlMember> members_ = IdlMembers(idl_);
    const std::string docs_ = ReadText(ZEP_INTERFACE_DOCS);

    void SetUp() override {
        ASSERT_FALSE(idl_.empty()) << ZEP_INTERFACE_IDL;
        ASSERT_FALSE(docs_.empty()) << ZEP_INTERFACE_DOCS;
        ASSERT_GE(members_.size(), 50u) << "the IDL's members were not found";
    }
};

// The IDL's members as the late-binding table holds them: a property's get and put (in that order,
// next to each other) are one read-write entry; a [retval] parameter is the call's result.
TEST_F(InterfaceList, TheDispatchTableIsTheIdlsMembersInOrder) {
    struct Expected {
        std::string name;
        DISPID id;
        MemberKind kind;
        unsigned arguments;
    };
    std::vector<Expected> expected;
    for (const IdlMember& m : members_) {
        if (m.kind == IdlKind::kPut) {
            ASSERT_FALSE(expected.empty()) << m.name;
            Expected& get = expected.back();
            ASSERT_EQ(get.name, m.name) << "a put that does not follow its get";
            ASSERT_EQ(get.kind, MemberKind::kReadOnly) << m.name;
            EXPECT_EQ(get.id, m.id) << m.name;
            get.kind = MemberKind::kReadWrite;
            continue;
        }
        const bool property = m.kind == IdlKind::kGet;
        expected.push_back({m.name, m.id, property ? MemberKind::kReadOnly : MemberKind::kMethod,
                            property ? 0u : m.parameters - (m.retval ? 1u : 0u)});
    }
    const std::span<const DispatchMember> table = DispatchMembers();
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].id, expected[i].id);
        EXPECT_EQ(table[i].kind, expected[i].kind);
        EXPECT_EQ(table[i].arguments, expected[i].arguments);
        EXPECT_EQ(table[i].put != nullptr, expected[i].kind == MemberKind::kReadWrite);
    }
}

// The C++ declaration: after IDispatch, one pure virtual method per IDL member in the IDL's order
// (get_/put_ for properties), each with the IDL's parameters.
TEST_F(InterfaceList, TheCppDeclarationIsTheIdlsMembersInOrder) {
    const std::string header = ReadText(ZEP_INTERFACE_HEADER);
    const std::size_t start = header.find("struct IQuickTimeFile : IDispatch {");
    ASSERT_NE(start, std::string::npos);
    const std::string body = header.substr(start, header.find("\n};", start) - start);
    const std::string method = "virtual HRESULT STDMETHODCALLTYPE ";
    std::vector<std::pair<std::string, unsigned>> declared;
    for (std::size_t at = body.find(method); at != std::string::npos;
         at = body.find(method, at + 1)) {
        const std::size_t open = body.find('(', at);
        const std::string parameters = body.substr(open + 1, body.find(')', open) - open - 1);
        const bool none = parameters.find_first_not_of(" \t\r\n") == std::string::npos;
        declared.emplace_back(
            WordAt(body, at + method.size()),
            none
                ? 0u
                : static_cast<unsigned>(std::count(parameters.begin(), parameters.end(), ',') + 1));
    }
    ASSERT_EQ(declared.size(), members_.size());
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const IdlMember& m = members_[i];
        const std::string prefix = m.kind == IdlKind::kGet   ? "get_"
                                   : m.kind == IdlKind::kPut ? "put_"
                                                             : "";
        EXPECT_EQ(declared[i].first, prefix + m.name) << "vtable slot " << i;
        EXPECT_EQ(declared[i].second, m.parameters) << m.name;
    }
}

TEST_F(InterfaceList, TheIdentifiersAreTheIdls) {
    EXPECT_EQ(Upper(IdlUuid(idl_, "interface", "IQuickTimeFile")), GuidText(kIidIQuickTimeFile));
    EXPECT_EQ(Upper(IdlUuid(idl_, "coclass", "QuickTimeFile")), GuidText(kClsidQuickTimeFile));
    EXPECT_EQ(Upper(IdlUuid(idl_, "dispinterface", "_IQuickTimeFileEvents")),
              GuidText(kDiidQuickTimeFileEvents));
    EXPECT_EQ(Upper(IdlUuid(idl_, "library", "ZepQuickTimeFileLib")),
              GuidText(kLibidZepQuickTimeFileLib));
}

// True when the text holds a GUID's digits: 8-4-4-4-12 hexadecimal digits.
bool HoldsGuid(const std::string& text) {
    static constexpr int kGroups[] = {8, 4, 4, 4, 12};
    for (std::size_t start = 0; start < text.size(); ++start) {
        std::size_t at = start;
        bool whole = true;
        for (int g = 0; g < 5 && whole; ++g) {
            for (int d = 0; d < kGroups[g] && whole; ++d, ++at)
                whole = at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]));
            if (whole && g < 4) whole = at < text.size() && text[at++] == '-';
        }
        if (whole) return true;
    }
    return false;
}

// The registry scripts take the class and library identifiers from the registrar's replacements
// (%CLSID%, %LIBID%, %APPID%), so that they are written once, in quicktime_file_interface.h.
TEST_F(InterfaceList, TheRegistryScriptsWriteNoIdentifierOut) {
    for (const char* path : {ZEP_CLASS_SCRIPT, ZEP_APPID_SCRIPT}) {
        const std::string script = ReadText(path);
        ASSERT_FALSE(script.empty()) << path;
        EXPECT_FALSE(HoldsGuid(script)) << path;
    }
    EXPECT_NE(ReadText(ZEP_CLASS_SCRIPT).find("ForceRemove '%CLSID%'"), std::string::npos);
}

// The cells of a markdown table row ("| a | b |"), trimmed.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t at = 1;
    while (at < row.size()) {
        const std::size_t bar = row.find('|', at);
        if (bar == std::string::npos) break;
        std::string cell = row.substr(at, bar - at);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
        at = bar + 1;
    }
    return cells;
}

// The dispatch identifiers of a docs cell: "1", "13, 12", "31–33" (an en dash), "90–92";
// false for a cell that is not such a list.
bool DispIds(const std::string& cell, std::vector<DISPID>& ids) {
    const std::string dash = "\xE2\x80\x93";
    std::size_t at = 0;
    auto number = [&](int& value) {
        const std::size_t start = at;
        while (at < cell.size() && std::isdigit(static_cast<unsigned char>(cell[at])))
            ++at;
        if (at == start) return false;
        value = std::stoi(cell.substr(start, at - start));
        return true;
    };
    while (true) {
        int first = 0;
        if (!number(first)) return false;
        int last = first;
        if (cell.compare(at, dash.size(), dash) == 0) {
            at += dash.size();
            if (!number(last) || last < first) return false;
        }
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
        if (at == cell.size()) return true;
        if (cell.compare(at, 2, ", ") != 0) return false;
        at += 2;
    }
}

// Every member the docs list under "## Members", with its dispatch identifier, is the IDL's, and
// the docs leave none out.
TEST_F(InterfaceList, TheDocsListEveryMemberWithItsIdentifier) {
    std::map<std::string, DISPID> idl;
    for (const IdlMember& m : members_)
        idl[m.name] = m.id;

    std::map<std::string, DISPID> documented;
    std::istringstream lines(docs_);
    std::string line;
    bool members = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("## ")) members = line == "## Members";
        if (!members || !line.starts_with("| `")) continue;
        const std::vector<std::string> cells = Cells(line);
        std::vector<DISPID> ids;
        if (cells.size() < 2 || !DispIds(cells[1], ids)) continue;
        std::vector<std::string> names;
        for (std::size_t at = cells[0].find('`'); at != std::string::npos;
             at = cells[0].find('`', cells[0].find('`', at + 1) + 1))
            names.push_back(WordAt(cells[0], at + 1));
        ASSERT_EQ(names.size(), ids.size()) << line;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_FALSE(documented.contains(names[i])) << names[i] << " is listed twice";
            documented[names[i]] = ids[i];
        }
    }
    EXPECT_EQ(documented, idl);
}

TEST_F(InterfaceList, TheDocsGiveTheIdlsIdentifiers) {
    for (const auto& [row, guid] : {std::pair{"| CLSID |", kClsidQuickTimeFile},
                                    std::pair{"| Interface |", kIidIQuickTimeFile},
                                    std::pair{"| Events |", kDiidQuickTimeFileEvents},
                                    std::pair{"| Type library |", kLibidZepQuickTimeFileLib}}) {
        const std::size_t at = docs_.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        const std::string text = docs_.substr(at, docs_.find('\n', at) - at);
        std::string braced = GuidText(guid);
        braced.insert(braced.begin(), '{');
        braced.push_back('}');
        EXPECT_NE(text.find(braced), std::string::npos) << text;
    }
}

// The table rows ("| ...") of the section under heading, without the header and its rule.
std::vector<std::string> SectionRows(const std::string& docs, const std::string& heading) {
    std::vector<std::string> rows;
    std::istringstream lines(docs);
    std::string line;
    bool inSection = false;
    int tableLine = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("#")) {
            inSection = line == heading;
            continue;
        }
        if (!inSection) continue;
        if (line.starts_with("|")) {
            if (++tableLine > 2) rows.push_back(line);
        } else if (tableLine > 0) {
            break;
        }
    }
    return rows;
}

std::string TypeText(const AdditionalParam& row) {
    if (row.type == ParamType::kBoolean) return row.readOnly ? "Boolean, read-only" : "Boolean";
    if (row.type == ParamType::kDouble) return "Double, read-only";
    if (row.type == ParamType::kString) return "String, read-only";
    if (row.readOnly) return "Long, read-only";
    return "Long, " + std::to_string(row.minimum) + " to " + std::to_string(row.maximum);
}

TEST_F(InterfaceList, TheDocsListEveryAdditionalParameterAsTheTableHasIt) {
    const std::vector<std::string> rows = SectionRows(docs_, "### Additional parameters");
    ASSERT_EQ(rows.size(), kAdditionalParamCount);
    for (std::size_t i = 0; i < kAdditionalParamCount; ++i) {
        const AdditionalParam& p = kAdditionalParams[i];
        EXPECT_EQ(rows[i], std::string("| `") + p.name + "` | " + TypeText(p) + " | " +
                               p.defaultText + " | " + p.takesEffect + " | " + p.does + " |");
    }
}

}  // namespace
}  // namespace zep
