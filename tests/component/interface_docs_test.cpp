// docs/IQuickTimeFile.md against the component's own tables: the "Additional parameters" table
// lists exactly the rows of kAdditionalParams, each with its type, default, when it takes effect
// and what it does, in the table's order.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "additional_params.h"

namespace zep {
namespace {

std::string ReadDocs() {
    std::ifstream in(ZEP_INTERFACE_DOCS);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
    if (row.type == ParamType::kBoolean) return "Boolean";
    return "Long, " + std::to_string(row.minimum) + " to " + std::to_string(row.maximum);
}

TEST(InterfaceDocs, ListEveryAdditionalParameterAsTheTableHasIt) {
    const std::string docs = ReadDocs();
    ASSERT_FALSE(docs.empty()) << ZEP_INTERFACE_DOCS;
    const std::vector<std::string> rows = SectionRows(docs, "### Additional parameters");
    ASSERT_EQ(rows.size(), kAdditionalParamCount);
    for (std::size_t i = 0; i < kAdditionalParamCount; ++i) {
        const AdditionalParam& p = kAdditionalParams[i];
        EXPECT_EQ(rows[i], std::string("| `") + p.name + "` | " + TypeText(p) + " | " +
                               p.defaultText + " | " + p.takesEffect + " | " + p.does + " |");
    }
}

}  // namespace
}  // namespace zep
