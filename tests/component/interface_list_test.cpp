// The interface's one member list: src/server/quicktime_file.idl is the source, and everything else
// that names IQuickTimeFile's members is read back against it here, on the Linux side (the type
// library compiled from the same IDL is checked under Wine by tests/server): the late-binding table
// (name, dispatch identifier, kind, argument count and parameter names, in vtable order), the C++
// declaration in quicktime_file_interface.h (the vtable order and each method's parameter count),
// each member's documentation string, the identifiers of the interface, class, event interface and
// library, the registry scripts (which write none of them out), the enumerations (generated from
// the IDL) against the profiles and resizing modes the component takes, and
// docs/IQuickTimeFile.md (every member's name with its dispatch identifier and parameter names, the
// identifiers, the enumerations, and the additional parameters as the component's table has them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "additional_params.h"
#include "component/create_quicktime_file.h"
#include "component/dispatch_members.h"
#include "component/quicktime_file_interface.h"
#include "platform/com_ptr.h"
#include "writing/writing_profiles.h"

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
    std::vector<std::string> names;  // the parameters' names, the [retval] one left out
    std::string help;                // the documentation string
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

// The parameters of a parameter list, split at the commas outside brackets and parentheses
// ("[out, retval] long* pVal", "SAFEARRAY(short)* Array").
std::vector<std::string> SplitParameters(const std::string& list) {
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (char c : list) {
        if (c == '[' || c == '(') ++depth;
        if (c == ']' || c == ')') --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (part.find_first_not_of(" \t\r\n") != std::string::npos) parts.push_back(part);
    return parts;
}

// The last word of text: a parameter's name.
std::string LastWord(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && !IsWord(text[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && IsWord(text[start - 1]))
        --start;
    return text.substr(start, end - start);
}

// The text of helpstring("...") among the attributes, or empty.
std::string HelpOf(const std::string& attributes) {
    const std::size_t at = attributes.find("helpstring(\"");
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + 12;
    return attributes.substr(start, attributes.find('"', start) - start);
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
        for (const std::string& parameter : SplitParameters(parameters)) {
            if (parameter.find("retval") == std::string::npos)
                m.names.push_back(LastWord(parameter));
        }
        m.help = HelpOf(attributes);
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

// A method's parameters in the late-binding table (what GetIDsOfNames resolves) are the IDL's, in
// order; a property has none.
TEST_F(InterfaceList, TheDispatchTableNamesTheIdlsParameters) {
    for (const IdlMember& m : members_) {
        SCOPED_TRACE(m.name);
        std::u16string wide(m.name.begin(), m.name.end());
        const DispatchMember* member =
            FindDispatchMember(reinterpret_cast<const OLECHAR*>(wide.c_str()));
        ASSERT_NE(member, nullptr);
        std::vector<std::string> table;
        for (unsigned i = 0; i < kMaxMemberParameters && member->parameters[i]; ++i)
            table.push_back(member->parameters[i]);
        if (m.kind == IdlKind::kMethod)
            EXPECT_EQ(table, m.names);
        else
            EXPECT_TRUE(table.empty());
    }
}

// Every member says what it does: a documentation string of its own (not the wizard's "method
// Name"), the same for a property's get and put.
TEST_F(InterfaceList, EveryMemberHasItsDocumentationString) {
    std::map<std::string, std::string> help;
    for (const IdlMember& m : members_) {
        SCOPED_TRACE(m.name);
        EXPECT_GE(m.help.size(), 20u) << m.help;
        EXPECT_EQ(m.help.find("method " + m.name), std::string::npos);
        EXPECT_EQ(m.help.find("property " + m.name), std::string::npos);
        EXPECT_EQ(m.help.find_first_of(";\\"), std::string::npos) << "cmake/ZepIdl.cmake reads it";
        EXPECT_TRUE(m.help.ends_with(".")) << m.help;
        if (m.kind == IdlKind::kPut)
            EXPECT_EQ(m.help, help[m.name]);
        else
            help[m.name] = m.help;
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

// Each member the docs write with its parameters ("`SetQTVideoFormat(Width, Height, frameRate As
// Double, Profile)`") names the IDL's parameters, in order.
TEST_F(InterfaceList, TheDocsNameEachMembersParameters) {
    std::map<std::string, std::vector<std::string>> idl;
    for (const IdlMember& m : members_)
        if (m.kind == IdlKind::kMethod) idl[m.name] = m.names;
    std::istringstream lines(docs_);
    std::string line;
    bool members = false;
    std::set<std::string> seen;
    while (std::getline(lines, line)) {
        if (line.starts_with("## ")) members = line == "## Members";
        if (!members || !line.starts_with("| `")) continue;
        const std::string cell = Cells(line)[0];
        for (std::size_t at = cell.find('`'); at != std::string::npos;) {
            const std::size_t close = cell.find('`', at + 1);
            if (close == std::string::npos) break;
            const std::string code = cell.substr(at + 1, close - at - 1);
            at = cell.find('`', close + 1);
            const std::size_t open = code.find('(');
            if (open == std::string::npos) continue;
            const std::string name = code.substr(0, open);
            SCOPED_TRACE(name);
            ASSERT_TRUE(idl.contains(name));
            std::vector<std::string> names;
            const std::string list = code.substr(open + 1, code.find(')') - open - 1);
            for (const std::string& parameter : SplitParameters(list))
                names.push_back(WordAt(parameter, parameter.find_first_not_of(' ')));
            EXPECT_EQ(names, idl[name]);
            seen.insert(name);
        }
    }
    for (const auto& [name, names] : idl)
        EXPECT_TRUE(seen.contains(name)) << name << " is not written with its parameters";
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

// The values of each enumeration, from the table generated from the IDL.
std::set<LONG> EnumerationValues(const std::string& enumeration) {
    std::set<LONG> values;
    for (const TypeLibraryConstant& c : kTypeLibraryConstants)
        if (enumeration == c.enumeration) values.insert(c.value);
    return values;
}

// The type library's enumerations are what the component takes: a constant for every video and
// audio profile and resizing mode, and no constant the component refuses. Probing shows what it
// takes, so a profile added to a table without its constant (or the other way round) fails here.
TEST_F(InterfaceList, TheEnumerationsAreTheComponentsProfilesAndModes) {
    std::set<std::string> names;
    for (const TypeLibraryConstant& c : kTypeLibraryConstants)
        EXPECT_TRUE(names.insert(c.name).second) << c.name << " twice in the type library";
    std::set<LONG> video, audio, modes;
    for (LONG value = -64; value <= 1024; ++value) {
        VideoFormat format;
        if (BuildWritingFormat(64, 48, 25, value, format)) video.insert(value);
        AudioWritingProfile profile;
        if (AudioWritingProfileOf(value, profile)) audio.insert(value);
    }
    ComPtr<IQuickTimeFile> file;
    ASSERT_EQ(CreateQuickTimeFile(nullptr, kIidIQuickTimeFile, file.PutVoid()), S_OK);
    for (LONG value = -64; value <= 64; ++value) {
        LONG stored = -1000;
        ASSERT_EQ(file->put_ResizingMode(value), S_OK);
        ASSERT_EQ(file->get_ResizingMode(&stored), S_OK);
        if (stored == value) modes.insert(value);
    }
    EXPECT_EQ(EnumerationValues("QTVideoProfile"), video);
    EXPECT_EQ(EnumerationValues("QTAudioProfile"), audio);
    EXPECT_EQ(EnumerationValues("QTResizingMode"), modes);
    EXPECT_GE(video.size(), 9u);
    EXPECT_GE(audio.size(), 15u);
    EXPECT_EQ(modes.size(), 2u);
}

// The docs list every constant of the type library, in the IDL's order, with its value.
TEST_F(InterfaceList, TheDocsListEveryEnumerationConstant) {
    const std::vector<std::string> rows =
        SectionRows(docs_, "### Enumerations of the type library");
    ASSERT_EQ(rows.size(), std::size(kTypeLibraryConstants));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TypeLibraryConstant& c = kTypeLibraryConstants[i];
        const std::vector<std::string> cells = Cells(rows[i]);
        ASSERT_EQ(cells.size(), 4u) << rows[i];
        EXPECT_EQ(cells[0], std::string("`") + c.enumeration + "`");
        EXPECT_EQ(cells[1], std::string("`") + c.name + "`");
        EXPECT_EQ(cells[2], std::to_string(c.value));
        EXPECT_FALSE(cells[3].empty()) << rows[i];
    }
}

}  // namespace
}  // namespace zep
