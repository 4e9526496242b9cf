#include "command_line.hpp"

#include <gtest/gtest.h>

namespace fake = harrowfen_fake_server;

namespace {

std::variant<fake::Settings, std::string> parse(const std::vector<std::string_view>& args) {
    return fake::parse_command_line(args);
}

}  // namespace

TEST(CommandLine, ReadsEveryKindOfOption) {
    const auto parsed =
        parse({"--port", "8080", "--zombies", "8", "--raid-seconds", "12.5", "--harmless",
               "--record", "r.txt", "--reason", "--reconnect", "--drop-after", "0", "--zombies",
               "9", "--ca-file", "ca.pem", "--tls"});
    ASSERT_TRUE(std::holds_alternative<fake::Settings>(parsed)) << std::get<std::string>(parsed);
    const auto& s = std::get<fake::Settings>(parsed);
    EXPECT_EQ(s.script.port, 8080);
    EXPECT_EQ(s.script.zombies, 9u) << "the last one wins";
    EXPECT_EQ(s.script.raid_seconds, 12.5);
    EXPECT_TRUE(s.script.harmless);
    EXPECT_FALSE(s.script.extract_at_end);
    EXPECT_EQ(s.record_path, "r.txt");
    EXPECT_EQ(s.ca_path, "ca.pem");
    EXPECT_TRUE(s.script.tls);
    EXPECT_EQ(s.script.disconnect_reason, "--reconnect") << "a value is taken whatever it is";
    EXPECT_EQ(s.script.drop_after, 0.0);
    EXPECT_FALSE(s.help);
    EXPECT_TRUE(std::get<fake::Settings>(parse({"--help"})).help);
}

TEST(CommandLine, ABadArgumentIsAMessage) {
    const struct {
        std::vector<std::string_view> args;
        const char* message;
    } cases[] = {
        {{"--zombie"}, "unknown option --zombie"},
        {{"--port"}, "--port needs a value (N)"},
        {{"--port", "65536"}, "--port cannot take \"65536\""},
        {{"--zombies", "-1"}, "--zombies cannot take \"-1\""},
        {{"--zombies", "1.5"}, "--zombies cannot take \"1.5\""},
        {{"--zombies", "100001"}, "--zombies cannot take \"100001\""},
        {{"--raid-seconds", "inf"}, "--raid-seconds cannot take \"inf\""},
        {{"--raid-seconds", "nan"}, "--raid-seconds cannot take \"nan\""},
        {{"--raid-seconds", "1e400"}, "--raid-seconds cannot take \"1e400\""},
        {{"--disconnect-after", "3s"}, "--disconnect-after cannot take \"3s\""},
        {{"--snapshot-hz", "0"}, "--snapshot-hz cannot take \"0\""},
        {{"--record", ""}, "--record cannot take \"\""},
        {{"--ca-file", ""}, "--ca-file cannot take \"\""},
        {{"--ca-file", "ca.pem"}, "--ca-file goes with --tls"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.message;
        EXPECT_TRUE(std::get<std::string>(parsed).starts_with(c.message))
            << std::get<std::string>(parsed);
    }
}

TEST(CommandLine, HelpListsEveryOption) {
    const std::string help = fake::help_text();
    for (const char* option : {"--port N",
                               "--tls",
                               "--ca-file FILE",
                               "--record FILE",
                               "--raid-seconds S",
                               "--zombies N",
                               "--harmless",
                               "--extract-at-end",
                               "--snapshot-hz HZ",
                               "--no-play",
                               "--stall",
                               "--silent",
                               "--garbage",
                               "--disconnect-after S",
                               "--reason TEXT",
                               "--reconnect",
                               "--drop-after S",
                               "--long-notice N",
                               "--long-leave-reason N",
                               "--long-party-code N",
                               "--long-member-names N",
                               "--long-item-names N",
                               "--long-survivor-name N",
                               "--long-teammate-names N",
                               "--line-breaks",
                               "--party-members N",
                               "--teammates N",
                               "--full-stash",
                               "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}
