/*
 * Holds the working parts of the client's shared state: the stamps that mark writes of the party,
 * the bounded list of notices with its per-frame ageing, and the plugin that creates the default
 * resources.
 */
#include "session.hpp"

#include <algorithm>

#include "engine/ui/text.hpp"

namespace harrowfen_client::session {

const char* screen_name(Screen s) {
    switch (s) {
        case Screen::Login:
            return "Login";
        case Screen::Connecting:
            return "Connecting";
        case Screen::Hideout:
            return "Hideout";
        case Screen::Raid:
            return "Raid";
        case Screen::RaidSummary:
            return "RaidSummary";
        case Screen::Disconnected:
            return "Disconnected";
        case Screen::Playground:
            return "Playground";
    }
    return "?";
}

std::uint64_t PartySlot::next_stamp() {
    // The game's thread alone writes sessions.
    static std::uint64_t last = 0;
    // Raised before it is returned, so the first stamp is 1 and 0 stays reserved for a slot never
    // written.
    return ++last;
}

void Notices::push(std::string text) {
    // Comparing bytes is a cheap first test: 240 bytes cannot hold more than 240 code points, so
    // short texts skip the cut.
    if (text.size() > notice_max_code_points) {  // a code point takes at least a byte
        text = engine::ui::cut_text(text, notice_max_code_points);
    }
    entries.push_back(Notice{std::move(text)});
    // Each push adds one entry, so dropping the oldest one is enough to restore the limit.
    if (entries.size() > max_notices) {
        entries.erase(entries.begin());
    }
}

void tick_notices(engine::app::SystemContext& ctx) {
    auto& notices = ctx.required_resource_mut<Notices>();
    const engine::app::Nanos dt = ctx.time().delta;
    for (Notice& n : notices.entries) {
        n.timer.tick(dt);
    }
    std::erase_if(notices.entries, [](const Notice& n) { return n.timer.finished(); });
}

void SessionPlugin::build(engine::app::App& app) const {
    app.init_state(Screen::Login);
    app.insert_resource(Session{});
    app.insert_resource(LatestSnapshot{});
    app.insert_resource(TeammateStatuses{});
    app.insert_resource(Notices{});
    app.add_systems(engine::app::Stage::Update, engine::app::system(tick_notices, "tick_notices"));
}

}  // namespace harrowfen_client::session
