#include "script/script_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

struct ProblemCase {
    const char* name;
    ScriptProblem problem;
    const char* message;
};

class ScriptProblemMessage : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ScriptProblemMessage, NamesThePlaceAndWhy) {
    EXPECT_EQ(scriptProblemMessage(GetParam().problem), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Script, ScriptProblemMessage,
    ::testing::Values(
        ProblemCase{"BadEscape",
                    {ScriptProblem::Kind::BadEscape, 3, 7, 0, {}},
                    "The script was not inserted. Line 3, column 7: an escape must be \"<$\", two hex digits and "
                    "\">\"."},
        ProblemCase{"NoEndEntry",
                    {ScriptProblem::Kind::NoEndEntry, 1, 12, 0, {}},
                    "The script was not inserted. Line 1, column 12: <End> needs an end entry (/=XX) in the table."},
        ProblemCase{"NoLineBreakEntry",
                    {ScriptProblem::Kind::NoLineBreakEntry, 20, 1, 0, {}},
                    "The script was not inserted. Line 20, column 1: a line break needs a line-break entry (*=XX) "
                    "in the table."},
        ProblemCase{"KeyNamesNoByte",
                    {ScriptProblem::Kind::KeyNamesNoByte, 2, 5, U'\u3042', U"1G"},
                    "The script was not inserted. Line 2, column 5: the character \"\u3042\" stands for the table "
                    "key \"1G\", which names no single byte."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ScriptRefusalMessage, SaysTheSizeOrTheEncoding) {
    EXPECT_EQ(scriptRefusalMessage({ScriptRefusal::Kind::TooLarge, 300u << 20, 256u << 20}),
              "The script was not inserted: it holds 314572800 bytes, more than the 256 MiB an insert reads.");
    EXPECT_EQ(scriptRefusalMessage({ScriptRefusal::Kind::TooLarge, 7, 6}),
              "The script was not inserted: it holds 7 bytes, more than the 6 bytes an insert reads.");
    EXPECT_EQ(scriptRefusalMessage({ScriptRefusal::Kind::TooLarge, 2, 1}),
              "The script was not inserted: it holds 2 bytes, more than the 1 byte an insert reads.");
    EXPECT_EQ(scriptRefusalMessage({ScriptRefusal::Kind::NotItsMark, 5, 6, TextEncoding::Utf16Le}),
              "The script was not inserted: it begins with the byte-order mark of UTF-16 LE but is not valid "
              "UTF-16 LE text.");
}

TEST(DumpWriteMessage, SaysWhetherTheDumpWasWritten) {
    FileError error;
    error.path = "/s/a.txt";
    error.kind = FileError::Kind::ReadOnly;
    EXPECT_EQ(dumpWriteMessage(error), "The script dump was not written.\n/s/a.txt: it is read-only");
    error.left = FileLeft::NewContent;
    EXPECT_EQ(dumpWriteMessage(error), "The script dump was written.\n/s/a.txt: it is read-only");
}

}  // namespace
}  // namespace tessary
