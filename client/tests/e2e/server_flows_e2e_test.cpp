// The whole client against the standalone scripted test server, on a private X screen: what the
// client sent is read from the server's record file, what the player sees from the screen, both
// polled until they show what is waited for. Every picture waited for is saved in the test's
// scratch directory, which stays after a failure, and in $HARROWFEN_E2E_PICTURES when it is set.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "server_flows.hpp"

using namespace harrowfen_e2e;

namespace {

const Rgb menu_background = srgb_bytes(0.09f, 0.10f, 0.10f);
const Rgb title_orange = srgb_bytes(0.85f, 0.50f, 0.17f);
const Rgb success_green = srgb_bytes(0.50f, 0.84f, 0.50f);
const Rgb item_button = srgb_bytes(0.24f, 0.27f, 0.27f);

bool light(int r, int g, int b) {
    return r > 200 && g > 200 && b > 190;
}
bool readout_orange(int r, int g, int b) {
    return r > 180 && g > 90 && g < 160 && b < 90;
}

// Pixels of colour c in the rectangle [x0, x1) x [y0, y1).
std::size_t pixels_of(const Picture& shot, Rgb c, int x0 = 0, int y0 = 0, int x1 = 1280,
                      int y1 = 720) {
    return count_pixels(shot, x0, y0, x1, y1, [&](int r, int g, int b) {
        return std::abs(r - c.r) <= 2 && std::abs(g - c.g) <= 2 && std::abs(b - c.b) <= 2;
    });
}

// The raid's world below the heads-up display's top line: drawn, not the menus' background.
bool world_drawn(const Picture& shot) {
    return count_pixels(shot, 0, 200, 1280, 720, [](int r, int g, int b) {
               return std::abs(r - menu_background.r) + std::abs(g - menu_background.g) +
                          std::abs(b - menu_background.b) >
                      6;
           }) > 1280 * 520 * 3 / 4;
}

bool raid_shown(const Picture& shot) {
    return world_drawn(shot) && count_pixels(shot, 16, 12, 400, 40, light) > 100;
}

// The first event that starts with `prefix`, or "" when there is none.
std::string first_of(const std::vector<std::string>& events, const std::string& prefix) {
    const auto it = std::find_if(events.begin(), events.end(),
                                 [&](const std::string& e) { return e.starts_with(prefix); });
    return it == events.end() ? "" : *it;
}

// The runs of positions from `from` to `to` where `holds` holds: [first, last] of each.
using Runs = std::vector<std::pair<int, int>>;
Runs runs_where(int from, int to, const std::function<bool(int)>& holds) {
    Runs out;
    for (int i = from; i < to; ++i) {
        if (!holds(i)) {
            continue;
        }
        if (!out.empty() && out.back().second == i - 1) {
            out.back().second = i;
        } else {
            out.emplace_back(i, i);
        }
    }
    return out;
}
// Where colour c runs down column x, or along row y.
Runs column_runs(const Picture& shot, Rgb c, int x, int y0 = 0, int y1 = 720) {
    return runs_where(y0, y1, [&](int y) { return shot.is(x, y, c); });
}
Runs row_runs(const Picture& shot, Rgb c, int y, int x0 = 0, int x1 = 1280) {
    return runs_where(x0, x1, [&](int x) { return shot.is(x, y, c); });
}
int middle(const std::pair<int, int>& run) {
    return (run.first + run.second) / 2;
}

// Closes the window as a player would; the client must end normally.
void expect_clean_end(ClientRun& client) {
    const ProcessResult end = client.close();
    const std::size_t tail = std::min<std::size_t>(end.err.size(), 4000);
    EXPECT_EQ(end.status, 0) << end.err.substr(end.err.size() - tail);
}

// A server, a screen and a scratch directory for one run.
struct Stage {
    ScratchDir dir;
    VirtualScreen screen{dir.path()};
    RecordingServer server;

    Stage(const char* name, const std::vector<std::string>& flags)
        : dir(name), server(dir.path(), flags) {}

    bool ready() const { return screen.started() && server.started(); }
    // As a player: the name is filled in, and Enter on the login screen connects.
    bool enter_hideout() const {
        return screen.xdotool({"search", "--sync", "--name", "^Harrowfen$", "windowfocus", "--sync",
                               "key", "Return"});
    }
};

}  // namespace

TEST(ServerFlows, AQuickRaidPlaysAWholeRaidToItsSummary) {
    Stage stage("flow-quick-raid",
                {"--raid-seconds", "12", "--zombies", "8", "--harmless", "--extract-at-end"});
    ASSERT_TRUE(stage.ready());
    ClientRun client(stage.screen,
                     {"--quick-raid", "--name", "Zoë K", "--server", stage.server.url()});

    ASSERT_TRUE(stage.server.wait_for_count("frame ReportPlayerState", 1));
    EXPECT_TRUE(stage.screen.wait_until(
        [](const Picture& shot) {
            // The test server puts the teammate (light blue) and the zombies (pale green when
            // not flagged) in front of the spawn point; the zombies stand above the hands, which
            // hold that green too.
            const auto teammate = [](int r, int g, int b) { return g > 165 && b > 195 && r < 140; };
            const auto zombie = [](int r, int g, int b) {
                return g > 175 && g >= r && g - r < 20 && b + 40 < g;
            };
            return raid_shown(shot) && count_pixels(shot, 0, 200, 1280, 720, teammate) > 500 &&
                   count_pixels(shot, 0, 200, 1280, 500, zombie) > 500;
        },
        stage.dir / "raid.png"))
        << "the raid's world, the others in it and the heads-up display";
    EXPECT_TRUE(stage.screen.wait_until(
        [](const Picture& shot) { return pixels_of(shot, success_green) > 300; },
        stage.dir / "summary.png"))
        << "the Extracted title";

    const std::vector<std::string> events = stage.server.events();
    EXPECT_EQ(first_of(events, "open"), "open /ws?displayName=Zo%C3%AB%20K&protocolVersion=7");
    EXPECT_EQ(count_of(events, "open"), 1u);
    EXPECT_EQ(count_of(events, "frame JoinParty code=\"\""), 1u);
    EXPECT_EQ(count_of(events, "frame StartRaid map=Raid"), 1u);
    EXPECT_EQ(count_of(events, "frame LoadedIntoRaid"), 1u);
    EXPECT_GT(count_of(events, "frame ReportPlayerState"), 10u);
    expect_clean_end(client);
}

TEST(ServerFlows, AQuickPlaygroundStartsTheHostedPlaygroundWithItsReadOuts) {
    Stage stage("flow-quick-playground", {});
    ASSERT_TRUE(stage.ready());
    ClientRun client(stage.screen,
                     {"--quick-playground", "--name", "Ann", "--server", stage.server.url()});

    ASSERT_TRUE(stage.server.wait_for_count("frame LoadedIntoRaid", 1));
    EXPECT_TRUE(stage.screen.wait_until(
        [](const Picture& shot) {
            // The status line, and the read-outs below it rather than over it.
            return raid_shown(shot) && count_pixels(shot, 16, 12, 300, 44, readout_orange) == 0 &&
                   count_pixels(shot, 16, 44, 300, 86, readout_orange) > 50;
        },
        stage.dir / "playground.png"));

    const std::vector<std::string> events = stage.server.events();
    EXPECT_EQ(first_of(events, "open"), "open /ws?displayName=Ann&protocolVersion=7");
    EXPECT_EQ(count_of(events, "frame JoinParty code=\"\""), 1u);
    EXPECT_EQ(count_of(events, "frame StartRaid"), 1u);
    EXPECT_EQ(count_of(events, "frame StartRaid map=Playground"), 1u);
    expect_clean_end(client);
}

TEST(ServerFlows, TheServersGoodbyeShowsItsReasonAndTheClientStaysAway) {
    const struct {
        const char* name;
        std::vector<std::string> server_flags;
        bool in_raid;
    } cases[] = {
        {"flow-disconnecting", {"--disconnect-after", "1"}, false},
        // The server closes TCP long after its close frame, while the raid's reports go out.
        {"flow-disconnecting-lagging", {"--disconnect-after", "6", "--close-lag", "60"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> flags = {"--reason", "Closed for the night, come back soon."};
        flags.insert(flags.end(), c.server_flags.begin(), c.server_flags.end());
        Stage stage(c.name, flags);
        ASSERT_TRUE(stage.ready());
        std::vector<std::string> args = {"--name", "Ann", "--server", stage.server.url()};
        if (c.in_raid) {
            args.emplace_back("--quick-raid");
        }
        ClientRun client(stage.screen, args);
        if (!c.in_raid) {
            ASSERT_TRUE(stage.enter_hideout());
        }

        EXPECT_TRUE(stage.screen.wait_until(
            [](const Picture& shot) {
                // The title in the middle (the Hideout's is at the left), and the reason in a
                // line of light text wider than any label of the screen's own.
                return pixels_of(shot, title_orange, 400, 0, 880) > 300 &&
                       pixels_of(shot, title_orange, 0, 0, 400) == 0 &&
                       count_pixels(shot, 440, 300, 560, 420, light) > 20 &&
                       count_pixels(shot, 720, 300, 840, 420, light) > 20;
            },
            stage.dir / (std::string(c.name) + ".png")));
        // Reports come only from inside a raid, and the lagging server reads none after its
        // goodbye.
        EXPECT_EQ(count_of(stage.server.events(), "frame ReportPlayerState") > 0, c.in_raid);
        // A reconnection would have opened again by now: the link's first retry comes sooner.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        EXPECT_EQ(count_of(stage.server.events(), "open"), 1u);
        expect_clean_end(client);
    }
}

TEST(ServerFlows, GarbageFramesLeaveTheConnectionAndItsKeepAliveRunning) {
    Stage stage("flow-garbage", {"--garbage"});
    ASSERT_TRUE(stage.ready());
    ClientRun client(stage.screen, {"--name", "Ann", "--server", stage.server.url()});
    ASSERT_TRUE(stage.enter_hideout());

    // The garbage follows the welcome at once; keep-alive pings come every few seconds.
    EXPECT_TRUE(stage.server.wait_for_count("frame ping", 2));
    EXPECT_TRUE(stage.screen.wait_until(
        [](const Picture& shot) { return pixels_of(shot, title_orange, 0, 0, 200, 100) > 300; },
        stage.dir / "hideout.png"))
        << "the Hideout, from the welcome among the garbage";
    const std::vector<std::string> events = stage.server.events();
    EXPECT_EQ(count_of(events, "open"), 1u);
    EXPECT_EQ(count_of(events, "end"), 0u);
    expect_clean_end(client);
}

TEST(ServerFlows, APlayerMovesAnItemJoinsAndLeavesAPartyThenStartsARaidOfTheirOwn) {
    Stage stage("flow-hideout", {});
    ASSERT_TRUE(stage.ready());
    ClientRun client(stage.screen, {"--name", "Ann", "--server", stage.server.url()});
    ASSERT_TRUE(stage.enter_hideout());
    const auto click = [&](int x, int y) {
        return stage.screen.xdotool(
            {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    };
    // The success green of "Leader" and "Ready" in the party card, from row y0 to row y1.
    const auto greens = [](const Picture& shot, int y0 = 0, int y1 = 720) {
        return pixels_of(shot, success_green, 500, y0, 1280, y1);
    };
    // Each click waits for the button to be drawn: a button's edge, clear of its label and of
    // the hover colour.
    const auto button_at = [](const Picture& shot, int x, int y) {
        return shot.is(x, y, item_button);
    };

    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& shot) {
            return pixels_of(shot, title_orange, 0, 0, 200, 100) > 300 && button_at(shot, 45, 210);
        },
        stage.dir / "hideout.png"));
    ASSERT_TRUE(click(135, 210)) << "the pistol, first in the stash";
    ASSERT_TRUE(
        stage.server.wait_for_count("frame MoveItemBetweenStashAndBackpack from=Stash id=1", 1));
    ASSERT_TRUE(stage.screen.wait_until(
        [](const Picture& shot) { return pixels_of(shot, item_button, 262, 180, 498, 240) > 1000; },
        stage.dir / "hideout-moved.png"))
        << "the pistol's button in the backpack";

    ASSERT_TRUE(click(660, 261)) << "the party code";
    ASSERT_TRUE(stage.screen.xdotool({"type", "ZX81QP"}));
    // Join Party is clicked once the code shows: a slow frame that took in the input's click,
    // the typing and the click on the button at once would see only the button's.
    ASSERT_TRUE(stage.screen.wait_until(
        [](const Picture& s) { return count_pixels(s, 530, 243, 815, 280, light) > 150; },
        stage.dir / "hideout-code-typed.png"));
    ASSERT_TRUE(click(746, 309)) << "Join Party";
    ASSERT_TRUE(stage.server.wait_for_count("frame JoinParty code=\"ZX81QP\"", 1));
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) {
            // The friend's row says Leader, the player's row is not ready yet.
            return greens(s, 180, 206) > 50 && greens(s, 218, 245) == 0 && button_at(s, 540, 273);
        },
        stage.dir / "hideout-joined.png"));

    ASSERT_TRUE(click(668, 273)) << "Ready";
    ASSERT_TRUE(stage.server.wait_for_count("frame SetReady ready=true", 1));
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) { return greens(s, 218, 245) > 50 && button_at(s, 540, 320); },
        stage.dir / "hideout-ready.png"))
        << "the player's own row says Ready in green";

    ASSERT_TRUE(click(668, 320)) << "Leave Party";
    ASSERT_TRUE(stage.server.wait_for_count("frame LeaveParty", 1));
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) { return greens(s) == 0 && button_at(s, 540, 212); },
        stage.dir / "hideout-left.png"));

    ASSERT_TRUE(click(746, 212)) << "Create Party";
    ASSERT_TRUE(stage.server.wait_for_count("frame JoinParty code=\"\"", 1));
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) { return greens(s) > 50 && button_at(s, 540, 235); },
        stage.dir / "hideout-created.png"));

    ASSERT_TRUE(click(672, 235)) << "Start Raid";
    ASSERT_TRUE(stage.server.wait_for_count("frame LoadedIntoRaid", 1));
    EXPECT_TRUE(stage.screen.wait_until(raid_shown, stage.dir / "hideout-raid.png"));

    // What the player asked for, in order, keep-alive and the body's reports aside.
    std::vector<std::string> asked;
    for (const std::string& e : stage.server.events()) {
        if (e.starts_with("frame ") && e != "frame ping" && e != "frame pong" &&
            !e.starts_with("frame ReportPlayerState")) {
            asked.push_back(e.substr(6));
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"MoveItemBetweenStashAndBackpack from=Stash id=1",
                                               "JoinParty code=\"ZX81QP\"", "SetReady ready=true",
                                               "LeaveParty", "JoinParty code=\"\"",
                                               "StartRaid map=Raid", "LoadedIntoRaid"}));
    expect_clean_end(client);
}

TEST(ServerFlows, ServerTextsOfAnyLengthLeaveEveryHideoutButtonVisibleAndClickable) {
    Stage stage("flow-long-texts", {"--long-notice", "1000000", "--long-leave-reason", "200000",
                                    "--long-party-code", "5000", "--long-member-names", "5000",
                                    "--long-item-names", "5000", "--long-survivor-name", "5000"});
    ASSERT_TRUE(stage.ready());
    ClientRun client(stage.screen, {"--name", "Ann", "--server", stage.server.url()});
    ASSERT_TRUE(stage.enter_hideout());
    const Rgb card = srgb_bytes(0.14f, 0.16f, 0.16f);
    const Rgb notice = {7, 8, 8};
    const auto greens = [](const Picture& s) { return pixels_of(s, success_green, 500, 0); };
    const auto click = [&](int x, int y) {
        return stage.screen.xdotool(
            {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    };
    // A click on a button, seen taken in what the client sent for it; then the pointer away from
    // every button, so that none shows the hover colour. The pointer leaves only after that: a
    // frame slow enough to take in the press, the release and the move away at once sees the
    // pointer only where it ends, away from the button, and the click is lost.
    const auto click_sending = [&](int x, int y, const std::string& sent) {
        return click(x, y) && stage.server.wait_for_count(sent, 1) &&
               stage.screen.xdotool({"mousemove", "--sync", "1275", "715"});
    };
    // The notices stay in their corner: the box is at most 420 px wide.
    const auto notice_shown = [&](const Picture& s) {
        return pixels_of(s, notice, 848, 0, 1280, 720) > 1000 &&
               pixels_of(s, notice, 0, 0, 846, 720) == 0;
    };
    // The three cards of the hideout, left to right, along a row of their top padding.
    Runs cards;
    // The buttons down a column inside the party card.
    const auto party_buttons = [&](const Picture& s) {
        return column_runs(s, item_button, cards[2].first + 20, 130);
    };

    Picture hideout;
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) {
            hideout = s;
            cards = row_runs(s, card, 125);
            return pixels_of(s, title_orange, 0, 0, 200, 100) > 300 && cards.size() == 3 &&
                   column_runs(s, item_button, cards[0].first + 20, 130).size() == 5 &&
                   party_buttons(s).size() == 2 && notice_shown(s);
        },
        stage.dir / "long-hideout.png"))
        << "the stash with its long-named item last, the backpack, the party form, and the "
           "server's long notice in its corner";
    EXPECT_LE(cards[2].second, 1280 - 24) << "the cards end inside the window";
    const Runs stash = column_runs(hideout, item_button, cards[0].first + 20, 130);
    ASSERT_TRUE(click_sending(cards[0].first + 20, middle(stash.back()),
                              "frame MoveItemBetweenStashAndBackpack from=Stash id=5"));
    const Runs backpack = column_runs(hideout, item_button, cards[1].first + 20, 130);
    ASSERT_EQ(backpack.size(), 1u);
    ASSERT_TRUE(click_sending(cards[1].first + 20, middle(backpack[0]),
                              "frame MoveItemBetweenStashAndBackpack from=Backpack id=1"));

    // Join a friend's party: its code and both names are long.
    const Runs form = party_buttons(hideout);
    const int party_x = cards[2].first + 20;
    ASSERT_TRUE(click(party_x + 40, (form[0].second + form[1].first) / 2)) << "the code input";
    ASSERT_TRUE(stage.screen.xdotool({"type", "ZX81QP"}));
    // As in the flow above, Join Party is clicked once the code shows.
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) {
            return count_pixels(s, party_x, form[0].second + 1, cards[2].second, form[1].first - 1,
                                light) > 150;
        },
        stage.dir / "long-code-typed.png"));
    ASSERT_TRUE(click_sending(party_x, middle(form[1]), "frame JoinParty code=\"ZX81QP\""))
        << "Join Party";
    std::pair<int, int> copy;
    Runs joined;
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) {
            // Along the header row, Copy is the one button: its label splits it.
            const Runs header = row_runs(s, item_button, 151, cards[2].first, 1280);
            copy = header.empty() ? std::pair{0, 0}
                                  : std::pair{header.front().first, header.back().second};
            joined = party_buttons(s);
            return greens(s) > 50 && copy.second - copy.first > 40 && joined.size() == 2 &&
                   !notice_shown(s);
        },
        stage.dir / "long-joined.png"))
        << "Copy in the header, Ready and Leave Party below the members; the first notice gone";
    EXPECT_LE(copy.second, 1280 - 24 - 16);
    ASSERT_TRUE(click_sending(party_x, middle(joined[0]), "frame SetReady ready=true")) << "Ready";
    ASSERT_TRUE(click(middle(copy), 151)) << "Copy";
    EXPECT_TRUE(stage.screen.wait_until(notice_shown, stage.dir / "long-copied.png"))
        << "whether the clipboard took the code or not, a notice says so";

    ASSERT_TRUE(click_sending(party_x, middle(joined[1]), "frame LeaveParty")) << "Leave Party";
    Runs left;
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) {
            left = party_buttons(s);
            return left.size() == 2 && greens(s) == 0 && notice_shown(s);
        },
        stage.dir / "long-left.png"))
        << "the party form again, under the long reason's notice";
    ASSERT_TRUE(click_sending(party_x, middle(left[0]), "frame JoinParty code=\"\""))
        << "Create Party";
    Runs leading;
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) {
            leading = party_buttons(s);
            return leading.size() == 3 && leading.back().second < 720 - 24;
        },
        stage.dir / "long-leading.png"))
        << "Start Raid, Start Movement Playground and Leave Party";
    ASSERT_TRUE(click_sending(party_x, middle(leading[0]), "frame StartRaid map=Raid"))
        << "Start Raid";
    EXPECT_TRUE(stage.screen.wait_until(raid_shown, stage.dir / "long-raid.png"));
    expect_clean_end(client);
}

TEST(ServerFlows, APartyOfThousandsLeavesItsButtonsInSightAndClickable) {
    Stage stage("flow-wide-party", {"--party-members", "5000"});
    ASSERT_TRUE(stage.ready());
    // A quick raid asks for a party of its own, but one of thousands starts no raid.
    ClientRun client(stage.screen,
                     {"--name", "Ann", "--server", stage.server.url(), "--quick-raid"});
    const Rgb card = srgb_bytes(0.14f, 0.16f, 0.16f);
    Runs cards;
    Runs buttons;
    ASSERT_TRUE(stage.screen.wait_until(
        [&](const Picture& s) {
            cards = row_runs(s, card, 125);
            buttons =
                cards.size() == 3 ? column_runs(s, item_button, cards[2].first + 20, 130) : Runs{};
            return pixels_of(s, success_green, cards.empty() ? 0 : cards[2].first, 0) > 50 &&
                   buttons.size() == 2 && buttons.back().second < 720 - 24;
        },
        stage.dir / "wide-party.png"))
        << "the leader's row, and below the members the start and Leave Party in the window";
    ASSERT_TRUE(stage.screen.xdotool({"mousemove", "--sync", std::to_string(cards[2].first + 20),
                                      std::to_string(middle(buttons.back())), "click", "1"}));
    EXPECT_TRUE(stage.server.wait_for_count("frame LeaveParty", 1));
    expect_clean_end(client);
}

TEST(ServerFlows, TheRunScriptStartsTheTestServerWhenNoneListensLendsItAndStopsItWithTheClient) {
    if (accepts_connections(8080)) {
        GTEST_SKIP() << "something already listens on 127.0.0.1:8080, so scripts/run would use "
                        "it rather than start the test server";
    }
    const ScratchDir dir("flow-run-script");
    const VirtualScreen screen(dir.path());
    ASSERT_TRUE(screen.started());
    // This build's programs, so the test builds no release of its own.
    BackgroundProcess run =
        start_process(HARROWFEN_SOURCE_DIR "/scripts/run", {"--quick-raid", "--name", "Ann"}, "/",
                      {screen.display_variable(), "HARROWFEN_BUILD=" HARROWFEN_BUILD_DIR});

    EXPECT_TRUE(screen.wait_until(raid_shown, dir / "raid.png"));
    // A second run, whose client ends by itself, uses that server and leaves it running.
    BackgroundProcess second =
        start_process(HARROWFEN_SOURCE_DIR "/scripts/run",
                      {"--screenshot", (dir / "second.png").string(), "--screenshot-after", "0"},
                      "/", {screen.display_variable(), "HARROWFEN_BUILD=" HARROWFEN_BUILD_DIR});
    const ProcessResult second_end = wait_process(second, 60);
    EXPECT_EQ(second_end.status, 0) << second_end.err;
    EXPECT_EQ(second_end.out,
              "Using the server already listening on ws://127.0.0.1:8080/ws; this run did not "
              "start it and leaves it running.\n");
    EXPECT_TRUE(accepts_connections(8080));
    kill(run.pid, SIGTERM);
    const ProcessResult end = wait_process(run, 20);
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.out.substr(0, end.out.find('\n')),
              "Started the test server on ws://127.0.0.1:8080/ws (log: " HARROWFEN_BUILD_DIR
              "/test-server.log); it stops when the client ends.");
    EXPECT_FALSE(accepts_connections(8080));
    std::ifstream log(HARROWFEN_BUILD_DIR "/test-server.log");
    const std::string record((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(record.find("frame LoadedIntoRaid"), std::string::npos) << record;
}

TEST(ServerFlows, TheRunScriptStartsNoServerForACommandLineTheClientRefuses) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--quick-raid"}, "--quick-raid and --quick-playground need --name"},
        {{"--quick-playground", "--name"}, "--name needs a value"},
        {{"--screenshot", "x.png", "--screenshot-after", "-1"},
         "cannot convert float seconds to Duration: value is negative"},
        {{"--log-fps", "--fps"}, "unknown option --fps; see the top of client/src/main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        BackgroundProcess run = start_process(HARROWFEN_SOURCE_DIR "/scripts/run", c.args, "/",
                                              {"HARROWFEN_BUILD=" HARROWFEN_BUILD_DIR});
        const ProcessResult end = wait_process(run, 30);
        EXPECT_EQ(end.status, 101);
        EXPECT_EQ(end.err, std::string(c.message) + "\n") << "the client's own refusal";
        EXPECT_EQ(end.out, "") << "no word of a test server, started or found";
    }
}
