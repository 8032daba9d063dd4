// Text kept in PostgreSQL comes back byte for byte, NUL characters and the escape mark included.
#include "store/postgres/connection.h"

#include <gtest/gtest.h>

using kovra::server::postgres::escapeText;
using kovra::server::postgres::unescapeText;

TEST(PostgresText, EveryTextRoundTripsWithoutNul) {
    using namespace std::string_literals;
    const std::string mark = "\xEF\xBF\xBE";
    const std::string cases[] = {
        "",
        "Rua “Aspas”, nº 5 🔧",
        "nul\0byte"s,
        "\0"s,
        "\0\0"s,
        "fim\0"s,
        mark,
        mark + "0",
        "a" + mark + "\0"s + mark + mark + "0",
        mark + mark,
        "\xEF\xBF",                   // a cut-off mark stays as it is
        "\xEF\xBF\xBF não é a marca", // U+FFFF
    };
    for (const auto& text : cases) {
        const std::string kept = escapeText(text);
        EXPECT_EQ(kept.find('\0'), std::string::npos) << testing::PrintToString(text);
        EXPECT_EQ(unescapeText(kept.data(), kept.size()), text) << testing::PrintToString(text);
    }
    EXPECT_EQ(escapeText("sem nada de especial"), "sem nada de especial");
    // Distinct texts stay distinct once kept (a name's uniqueness holds in the database).
    EXPECT_NE(escapeText("\0"s), escapeText(mark + "0"));
}
